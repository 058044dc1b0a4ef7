#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "system_info_core/root.hpp"

namespace system_info_core::platform {

// The whole seconds of /proc/uptime: the text before its first ".".
std::optional<uint64_t> parse_uptime(std::string_view proc_uptime);

// /proc/uptime, else sysinfo(2)'s uptime, else 0.
uint64_t read_uptime(const Root& root);

}  // namespace system_info_core::platform
