// node_exporter's tcpstat collector: sockets per TCP state and the bytes in
// their queues, from /proc/net/tcp and tcp6 (node_exporter 1.5.0 asks the
// kernel over netlink instead, which answers for the running system whatever
// the root; these files answer for the root's).

#include <iterator>
#include <map>
#include <string>

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/decimal.hpp"
#include "platform/proc_net_ip_sockets.hpp"
#include "platform/source.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

namespace {

// The kernel's TCP_* state numbers from 1.
constexpr const char* kStates[] = {"established", "syn_sent", "syn_recv",   "fin_wait1", "fin_wait2", "time_wait",
                                   "close",       "close_wait", "last_ack", "listen",    "closing"};

}  // namespace

bool collect_tcpstat(const Root& root, std::vector<Family>& out) {
  platform::IpSocketSummary total;
  std::string text;
  for (const char* file : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    const auto source = platform::read_source(root, file, text);
    // tcp6 is absent without IPv6; tcp is needed.
    if (source == platform::Source::absent && std::string_view(file) == "/proc/net/tcp6") continue;
    if (source != platform::Source::ok) return false;
    const auto summary = platform::parse_net_ip_sockets(text);
    if (!summary) return false;
    for (const auto& [state, n] : summary->states) total.states[state] += n;
    total.tx_queued = platform::sat_add(total.tx_queued, summary->tx_queued);
    total.rx_queued = platform::sat_add(total.rx_queued, summary->rx_queued);
  }
  // In label order, as node_exporter's registry writes them; states without
  // sockets are left out as there.
  std::map<std::string, uint64_t> series;
  for (const auto& [state, n] : total.states) {
    auto& count = series[state >= 1 && state <= std::size(kStates) ? kStates[state - 1] : "unknown"];
    count = platform::sat_add(count, n);
  }
  series["rx_queued_bytes"] = total.rx_queued;
  series["tx_queued_bytes"] = total.tx_queued;
  Family& f = add_family(out, "node_tcp_connection_states", "Number of connection states.", Type::gauge, {"state"});
  for (const auto& [state, value] : series) add_sample(f, {state}, decimal(value));
  return true;
}

}  // namespace system_info_core::metrics
