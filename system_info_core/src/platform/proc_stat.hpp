#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "system_info_core/root.hpp"

namespace system_info_core::platform {

// The second field of the first line beginning with "btime", the line split
// at single blanks with empty pieces skipped.
std::optional<uint64_t> parse_boot_time(std::string_view proc_stat);

// Seconds since the Unix epoch at which the system booted: /proc/stat's btime,
// else the wall clock minus CLOCK_BOOTTIME, else 0.
uint64_t read_boot_time(const Root& root);

}  // namespace system_info_core::platform
