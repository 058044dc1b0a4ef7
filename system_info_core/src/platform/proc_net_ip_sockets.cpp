/*
 * Sums up a socket table: one pass over the lines counts sockets by state and adds up both queues,
 * and one malformed line discards the whole result.
 */
#include "platform/proc_net_ip_sockets.hpp"

#include <array>
#include <utility>

#include "platform/proc_net_softnet_stat.hpp"
#include "platform/text.hpp"

namespace system_info_core::platform {

std::optional<IpSocketSummary> parse_net_ip_sockets(std::string_view text) {
  IpSocketSummary out;
  Lines lines(text);
  bool header = true;
  while (auto line = lines.next()) {
    // Drops the first line whatever it holds, so text without a header would lose its first
    // socket.
    if (std::exchange(header, false)) continue;
    std::string_view rest = *line;
    std::array<std::string_view, 5> c;
    std::size_t n = 0;
    for (; n < c.size(); ++n) {
      c[n] = next_field(rest);
      if (c[n].empty()) break;
    }
    if (n == 0) continue;
    if (n < c.size()) return std::nullopt;
    const std::size_t colon = c[4].find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    // "00000010:00000020" adds 16 to tx_queued and 32 to rx_queued.
    const auto tx = parse_hex_u64(c[4].substr(0, colon));
    const auto rx = parse_hex_u64(c[4].substr(colon + 1));
    // A signed 8-bit number in node_exporter's reading.
    const auto state = parse_hex_u64(c[3]);
    if (!tx || !rx || !state || *state > 0x7f) return std::nullopt;
    out.tx_queued = sat_add(out.tx_queued, *tx);
    out.rx_queued = sat_add(out.rx_queued, *rx);
    ++out.states[static_cast<unsigned>(*state)];
  }
  return out;
}

}  // namespace system_info_core::platform
