#pragma once

// /proc/net/tcp, tcp6, udp and udp6: a header, then one socket a line,
// "sl local remote st tx_queue:rx_queue ..." with the numbers in hexadecimal.

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>

namespace system_info_core::platform {

struct IpSocketSummary {
  std::map<unsigned, uint64_t> states;  // socket state (1 established … 11 closing) → sockets
  uint64_t tx_queued = 0;               // bytes, summed (saturating) over the sockets
  uint64_t rx_queued = 0;
  bool operator==(const IpSocketSummary&) const = default;
};

// None for a line of fewer than five columns, or whose state or queues are
// not hexadecimal.
std::optional<IpSocketSummary> parse_net_ip_sockets(std::string_view text);

}  // namespace system_info_core::platform
