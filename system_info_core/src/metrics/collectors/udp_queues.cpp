// node_exporter's udp_queues collector: the bytes queued on UDP sockets, from
// /proc/net/udp and udp6.

#include <string>

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/collectors/proc_reads.hpp"
#include "metrics/decimal.hpp"
#include "platform/proc_net_ip_sockets.hpp"

namespace system_info_core::metrics {

void collect_udp_queues(Scrape& scrape, Families& out) {
  Family f{"node_udp_queues",
           "Number of allocated memory in the kernel for UDP datagrams in bytes.",
           Type::gauge,
           {"ip", "queue"},
           {}};
  bool any = false;
  for (const auto& [file, ip] : {std::pair{"/proc/net/udp", "v4"}, std::pair{"/proc/net/udp6", "v6"}}) {
    // Either is absent without that IP version; with neither there is no data.
    const auto text = read_optional(scrape, file);
    if (scrape.failed()) return;
    if (!text) continue;
    const auto summary = platform::parse_net_ip_sockets(*text);
    if (!summary) return not_as_written(scrape, file);
    append_sample(f, {ip, "rx"}, decimal(summary->rx_queued));
    append_sample(f, {ip, "tx"}, decimal(summary->tx_queued));
    any = true;
  }
  if (!any) return scrape.no_data("no " + scrape.root().path("/proc/net/udp"));
  out.push_back(std::move(f));
}

}  // namespace system_info_core::metrics
