#pragma once

// /proc/net/sockstat and /proc/net/sockstat6: "TCP: inuse 4 orphan 0 tw 4 ..."
// lines, and in the IPv4 file "sockets: used 229".

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace system_info_core::platform {

struct SockstatProtocol {
  std::string_view protocol;                                 // "TCP", "UDP6"
  std::vector<std::pair<std::string_view, int64_t>> values;  // in the file's order
  bool operator==(const SockstatProtocol&) const = default;
};

struct Sockstat {
  std::optional<int64_t> used;  // the "sockets:" line
  std::vector<SockstatProtocol> protocols;
  bool operator==(const Sockstat&) const = default;
};

// Views into `text`. None for a line without a key and value after its
// protocol, with a key lacking its value, or a value that is not a 64-bit
// integer.
std::optional<Sockstat> parse_net_sockstat(std::string_view text);

}  // namespace system_info_core::platform
