// node_exporter's udp_queues collector: the bytes queued on UDP sockets, from
// /proc/net/udp and udp6.

#include <string>

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/decimal.hpp"
#include "platform/proc_net_ip_sockets.hpp"
#include "platform/source.hpp"

namespace system_info_core::metrics {

bool collect_udp_queues(const Root& root, std::vector<Family>& out) {
  Family f{"node_udp_queues",
           "Number of allocated memory in the kernel for UDP datagrams in bytes.",
           Type::gauge,
           {"ip", "queue"},
           {}};
  std::string text;
  bool any = false;
  for (const auto& [file, ip] : {std::pair{"/proc/net/udp", "v4"}, std::pair{"/proc/net/udp6", "v6"}}) {
    // Either is absent without that IP version; with neither there is no data.
    const auto source = platform::read_source(root, file, text);
    if (source == platform::Source::absent) continue;
    if (source == platform::Source::unreadable) return false;
    const auto summary = platform::parse_net_ip_sockets(text);
    if (!summary) return false;
    append_sample(f, {ip, "rx"}, decimal(summary->rx_queued));
    append_sample(f, {ip, "tx"}, decimal(summary->tx_queued));
    any = true;
  }
  if (!any) return false;
  out.push_back(std::move(f));
  return true;
}

}  // namespace system_info_core::metrics
