#pragma once

// The state and rate files of /sys/class/infiniband/<dev>/ports/N.

#include <cstdint>
#include <optional>
#include <string_view>

namespace system_info_core::platform {

// "4: ACTIVE": the number before the one colon (at most 32 bits).
std::optional<uint64_t> parse_infiniband_state(std::string_view text);

// "40 Gb/sec (4X QDR)" in bytes a second: the figure before the first blank,
// read as a 32-bit float as node_exporter reads it, times 125,000,000.
std::optional<uint64_t> parse_infiniband_rate(std::string_view text);

}  // namespace system_info_core::platform
