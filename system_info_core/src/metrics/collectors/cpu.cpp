// node_exporter's cpu collector: seconds per CPU and mode from /proc/stat.

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"
#include "platform/proc_stat.hpp"

namespace system_info_core::metrics {

void collect_cpu(Scrape& scrape, Families& out) {
  static constexpr const char* kModes[] = {"user", "nice", "system", "idle", "iowait", "irq", "softirq", "steal"};
  const auto text = scrape.read("/proc/stat");
  if (!text) return;
  const platform::ProcStat stat = platform::parse_proc_stat(*text);
  auto& seconds = add_family(out, "node_cpu_seconds_total", "Seconds the CPUs spent in each mode.", Type::counter,
                             {"cpu", "mode"});
  auto& guest = add_family(out, "node_cpu_guest_seconds_total", "Seconds the CPUs spent in guests (VMs) for each mode.",
                           Type::counter, {"cpu", "mode"});
  const auto per_second = static_cast<uint64_t>(scrape.ticks_per_second());
  for (const platform::CpuLine& c : stat.cpus) {
    for (std::size_t i = 0; i < 8; ++i) add_sample(seconds, {c.cpu, kModes[i]}, quotient(c.ticks[i], per_second));
    add_sample(guest, {c.cpu, "nice"}, quotient(c.ticks[9], per_second));
    add_sample(guest, {c.cpu, "user"}, quotient(c.ticks[8], per_second));
  }
}

}  // namespace system_info_core::metrics
