#pragma once

// /proc/vmstat: "name value" lines.

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace system_info_core::platform {

// Views into `text`, in the file's order. None for a line without a value.
std::optional<std::vector<std::pair<std::string_view, std::string_view>>> parse_vmstat(std::string_view text);

}  // namespace system_info_core::platform
