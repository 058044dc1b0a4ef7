// node_exporter's arp collector: the entries of /proc/net/arp per device.

#include <string>

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/decimal.hpp"
#include "platform/proc_net_arp.hpp"
#include "platform/source.hpp"

namespace system_info_core::metrics {

bool collect_arp(const Root& root, std::vector<Family>& out) {
  std::string text;
  if (platform::read_source(root, "/proc/net/arp", text) != platform::Source::ok) return false;
  const auto devices = platform::parse_net_arp_devices(text);
  if (!devices) return false;
  Family& f = append_family(out, "node_arp_entries", "ARP entries by device", Type::gauge, {"device"});
  for (const auto& [device, entries] : *devices) append_sample(f, {device}, decimal(entries));
  return true;
}

}  // namespace system_info_core::metrics
