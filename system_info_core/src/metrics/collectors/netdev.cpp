// node_exporter's netdev collector: /proc/net/dev's counters per interface,
// and rx_nohandler from sysfs, which /proc/net/dev has no column for.

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"
#include "metrics/pattern.hpp"
#include "platform/proc_net_dev.hpp"

namespace system_info_core::metrics {

// Filters the parsed device lines by name, then turns the table on its side: the outer loop walks
// the sixteen statistics and the inner one the remaining devices, so each family holds one
// statistic for all of them. kNames[i] labels d.fields[i] purely by position, so the names must
// stay in the column order of the parsed fields. Both patterns are checked before /proc/net/dev is
// read.
void collect_netdev(Scrape& scrape, Families& out) {
  static constexpr const char* kNames[16] = {
      "receive_bytes",  "receive_packets",  "receive_errs",       "receive_drop",
      "receive_fifo",   "receive_frame",    "receive_compressed", "receive_multicast",
      "transmit_bytes", "transmit_packets", "transmit_errs",      "transmit_drop",
      "transmit_fifo",  "transmit_colls",   "transmit_carrier",   "transmit_compressed"};
  const Pattern include(scrape.option("netdev.device-include"));
  const Pattern exclude(scrape.option("netdev.device-exclude"));
  for (const Pattern* p : {&include, &exclude})
    if (!p->error().empty()) return scrape.fail(p->error());
  auto devices = platform::parse_net_dev(scrape.read_required("/proc/net/dev").value_or(std::string()));
  // Exclude wins when a name matches both patterns. An empty include pattern lets every name
  // through instead of none.
  std::erase_if(devices, [&](const platform::NetLine& d) {
    return exclude.matches(d.name) || (!include.empty() && !include.matches(d.name));
  });
  auto family = [&](std::string_view stat) -> Family& {
    return add_family(out, "node_network_" + std::string(stat) + "_total",
                      "Network device statistic " + std::string(stat) + ".", Type::counter, {"device"});
  };
  for (std::size_t i = 0; i < 16; ++i) {
    auto& f = family(kNames[i]);
    for (const auto& d : devices) add_sample(f, {d.name}, decimal(d.fields[i]));
    // Index 7 is receive_multicast, the last receive column, so receive_nohandler is added between
    // it and transmit_bytes. A device whose sysfs value can't be read just gets no sample.
    if (i == 7) {
      auto& nohandler = family("receive_nohandler");
      for (const auto& d : devices) {
        if (auto v = scrape.read_u64("/sys/class/net/" + d.name + "/statistics/rx_nohandler"))
          add_sample(nohandler, {d.name}, decimal(*v));
      }
    }
  }
}

}  // namespace system_info_core::metrics
