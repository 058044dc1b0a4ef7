// node_exporter's tcpstat collector (off by default): sockets per TCP state
// and the bytes in their queues. node_exporter 1.5.0 asks the kernel over
// sock_diag netlink, as here, so on a foreign root it still counts the
// running kernel's sockets; only whether IPv6 is counted comes from the root
// (its /proc/net/tcp6).

#include <sys/socket.h>
#include <unistd.h>

#include <iterator>
#include <map>
#include <string>

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/decimal.hpp"
#include "platform/inet_diag.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

namespace {

// The kernel's TCP_* state numbers from 1.
constexpr const char* kStates[] = {"established", "syn_sent",   "syn_recv", "fin_wait1", "fin_wait2", "time_wait",
                                   "close",       "close_wait", "last_ack", "listen",    "closing"};

constexpr char kUnanswered[] = "the kernel's answer could not be read";

}  // namespace

void tcpstat_families(const platform::IpSocketSummary& sockets, std::vector<Family>& out) {
  // In label order, as node_exporter's registry writes them; states without
  // sockets are left out as there.
  std::map<std::string, uint64_t> series;
  for (const auto& [state, n] : sockets.states) {
    auto& count = series[state >= 1 && state <= std::size(kStates) ? kStates[state - 1] : "unknown"];
    count = platform::sat_add(count, n);
  }
  series["rx_queued_bytes"] = sockets.rx_queued;
  series["tx_queued_bytes"] = sockets.tx_queued;
  Family& f = append_family(out, "node_tcp_connection_states", "Number of connection states.", Type::gauge, {"state"});
  for (const auto& [state, value] : series) append_sample(f, {state}, decimal(value));
}

void collect_tcpstat(Scrape& scrape, Families& out) {
  auto total = platform::read_inet_diag_tcp(AF_INET);
  if (!total) return scrape.fail(kUnanswered);
  // access, not stat: glibc 2.33 and later bind stat to a symbol of their own.
  if (::access(scrape.root().path("/proc/net/tcp6").c_str(), F_OK) == 0) {
    const auto v6 = platform::read_inet_diag_tcp(AF_INET6);
    if (!v6) return scrape.fail(kUnanswered);
    for (const auto& [state, n] : v6->states) total->states[state] += n;
    total->tx_queued = platform::sat_add(total->tx_queued, v6->tx_queued);
    total->rx_queued = platform::sat_add(total->rx_queued, v6->rx_queued);
  }
  std::vector<Family> written;
  tcpstat_families(*total, written);
  for (auto& f : written) out.push_back(std::move(f));
}

}  // namespace system_info_core::metrics
