#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace system_info_core::platform {

// The three load averages of /proc/loadavg as the kernel printed them.
std::optional<std::array<std::string, 3>> parse_loadavg(std::string_view text);

}  // namespace system_info_core::platform
