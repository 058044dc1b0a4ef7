// node_exporter's pressure collector: the stall totals of /proc/pressure/cpu,
// io and memory (Linux 4.20 and later, with CONFIG_PSI), in seconds.

#include <string>

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/collectors/proc_reads.hpp"
#include "metrics/decimal.hpp"
#include "platform/proc_pressure.hpp"

namespace system_info_core::metrics {

namespace {

struct Resource {
  const char* file;
  const char* some_name;
  const char* some_help;
  const char* full_name;  // none for cpu: node_exporter writes only its "some"
  const char* full_help;
};

constexpr Resource kResources[] = {
    {"/proc/pressure/cpu", "node_pressure_cpu_waiting_seconds_total",
     "Total time in seconds that processes have waited for CPU time", nullptr, nullptr},
    {"/proc/pressure/io", "node_pressure_io_waiting_seconds_total",
     "Total time in seconds that processes have waited due to IO congestion", "node_pressure_io_stalled_seconds_total",
     "Total time in seconds no process could make progress due to IO congestion"},
    {"/proc/pressure/memory", "node_pressure_memory_waiting_seconds_total",
     "Total time in seconds that processes have waited for memory", "node_pressure_memory_stalled_seconds_total",
     "Total time in seconds no process could make progress due to memory congestion"},
};

}  // namespace

void collect_pressure(Scrape& scrape, Families& out) {
  for (const Resource& r : kResources) {
    // Absent on older kernels and where psi=0: no data, which node_exporter
    // reports as a failed collector.
    const auto text = read_feature(scrape, r.file, {kResources[0].file, kResources[1].file, kResources[2].file});
    if (!text) return;
    // A line that does not parse is left out by the parser, and fails the
    // collector here, as node_exporter fails it.
    const auto psi = platform::parse_pressure(*text);
    if (!psi.some || (r.full_name && !psi.full)) return not_as_written(scrape, r.file);
    append_single(out, r.some_name, r.some_help, Type::counter, quotient(psi.some->total_micros, 1000000));
    if (r.full_name)
      append_single(out, r.full_name, r.full_help, Type::counter, quotient(psi.full->total_micros, 1000000));
  }
}

}  // namespace system_info_core::metrics
