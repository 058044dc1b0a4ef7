// node_exporter's arp collector: the entries of /proc/net/arp per device.

#include <string>

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/collectors/proc_reads.hpp"
#include "metrics/decimal.hpp"
#include "platform/proc_net_arp.hpp"

namespace system_info_core::metrics {

// Turns the ARP table text into one gauge family with a sample per device. Reading and parsing
// both come before the family is appended, so a missing file or text the parser rejects adds
// nothing to `out`.
void collect_arp(Scrape& scrape, Families& out) {
  const char kFile[] = "/proc/net/arp";
  const auto text = scrape.read_required(kFile);
  if (!text) return;
  const auto devices = platform::parse_net_arp_devices(*text);
  if (!devices) return not_as_written(scrape, kFile);
  // A table with no entries leaves this family without samples, and run_collectors then drops it.
  Family& f = append_family(out, "node_arp_entries", "ARP entries by device", Type::gauge, {"device"});
  for (const auto& [device, entries] : *devices) append_sample(f, {device}, decimal(entries));
}

}  // namespace system_info_core::metrics
