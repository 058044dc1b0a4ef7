// node_exporter's stat collector: the scalars of /proc/stat.

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"
#include "platform/proc_stat.hpp"

namespace system_info_core::metrics {

void collect_stat(Scrape& scrape, Families& out) {
  const auto text = scrape.read_required("/proc/stat");
  if (!text) return;
  // Kept in a named variable because the rows below hold references into it, so it must outlive
  // the table.
  const platform::StatScalars s = platform::parse_proc_stat(*text).scalars;
  struct Row {
    const std::optional<uint64_t>& value;
    const char* name;
    const char* help;
    Type type;
  };
  // The order of the rows is the order in which the families are appended.
  const Row rows[] = {
      {s.boot_time, "node_boot_time_seconds", "Node boot time, in unixtime.", Type::gauge},
      {s.context_switches, "node_context_switches_total", "Total number of context switches.", Type::counter},
      {s.forks, "node_forks_total", "Total number of forks.", Type::counter},
      {s.interrupts, "node_intr_total", "Total number of interrupts serviced.", Type::counter},
      {s.procs_blocked, "node_procs_blocked", "Number of processes blocked waiting for I/O to complete.", Type::gauge},
      {s.procs_running, "node_procs_running", "Number of processes in runnable state.", Type::gauge},
  };
  // A scalar the parser did not supply adds no family at all, while one present with the value 0
  // is still written, since the test is on the optional and not on its number.
  for (const Row& r : rows)
    if (r.value) add_sample(add_family(out, r.name, r.help, r.type), {}, decimal(*r.value));
}

}  // namespace system_info_core::metrics
