// node_exporter's schedstat collector: per-CPU scheduler figures of
// /proc/schedstat, nanoseconds as seconds.

#include <string>

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/collectors/proc_reads.hpp"
#include "metrics/decimal.hpp"
#include "platform/proc_schedstat.hpp"

namespace system_info_core::metrics {

// Fills three families in one pass over the CPUs and hands them over only at the end, so each
// family's samples stay together and the order is running, timeslices, waiting. If the parser
// returns no CPUs, the three families are still appended, without samples.
void collect_schedstat(Scrape& scrape, Families& out) {
  // Absent without CONFIG_SCHEDSTATS: no data, a failure in node_exporter's count.
  const auto text = read_feature(scrape, "/proc/schedstat", {"/proc/schedstat"});
  // read_feature has already recorded why there is no text.
  if (!text) return;
  const auto cpus = platform::parse_schedstat(*text);
  Family running{"node_schedstat_running_seconds_total",
                 "Number of seconds CPU spent running a process.",
                 Type::counter,
                 {"cpu"},
                 {}};
  Family timeslices{
      "node_schedstat_timeslices_total", "Number of timeslices executed by CPU.", Type::counter, {"cpu"}, {}};
  Family waiting{"node_schedstat_waiting_seconds_total",
                 "Number of seconds spent by processing waiting for this CPU.",
                 Type::counter,
                 {"cpu"},
                 {}};
  for (const auto& c : cpus) {
    const std::string cpu(c.cpu);
    // The divisor turns nanoseconds into seconds: a running_ns of 2500000000 is 2.5 seconds.
    // Timeslices are a plain count and are not divided.
    append_sample(running, {cpu}, quotient(c.running_ns, 1000000000));
    append_sample(timeslices, {cpu}, decimal(c.timeslices));
    append_sample(waiting, {cpu}, quotient(c.waiting_ns, 1000000000));
  }
  out.push_back(std::move(running));
  out.push_back(std::move(timeslices));
  out.push_back(std::move(waiting));
}

}  // namespace system_info_core::metrics
