// node_exporter's loadavg collector: /proc/loadavg as the kernel prints it.

#include "metrics/collector.hpp"
#include "platform/proc_loadavg.hpp"

namespace system_info_core::metrics {

// Exports the three load averages as separate gauges, passing the parsed values on without
// reformatting them. A failed read is parsed as empty text, and without a parsed result no family
// is added.
void collect_loadavg(Scrape& scrape, Families& out) {
  const auto load = platform::parse_loadavg(scrape.read_required("/proc/loadavg").value_or(std::string()));
  if (!load) return;
  add_sample(add_family(out, "node_load1", "1m load average.", Type::gauge), {}, (*load)[0]);
  add_sample(add_family(out, "node_load5", "5m load average.", Type::gauge), {}, (*load)[1]);
  add_sample(add_family(out, "node_load15", "15m load average.", Type::gauge), {}, (*load)[2]);
}

}  // namespace system_info_core::metrics
