#pragma once

// /proc/net/softnet_stat: one line of hexadecimal 32-bit counters per CPU.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace system_info_core::platform {

struct SoftnetLine {
  uint32_t processed = 0;
  uint32_t dropped = 0;
  uint32_t time_squeezed = 0;
  bool operator==(const SoftnetLine&) const = default;
};

// None for a line of fewer than the nine columns every kernel since 2.6.23
// writes, or a column that is not a 32-bit hexadecimal number.
std::optional<std::vector<SoftnetLine>> parse_net_softnet_stat(std::string_view text);

// A hexadecimal number without prefix, at most 64 bits; shared with the
// other /proc/net/stat tables.
std::optional<uint64_t> parse_hex_u64(std::string_view text);

}  // namespace system_info_core::platform
