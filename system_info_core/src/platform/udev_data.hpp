#pragma once

#include <map>
#include <string>
#include <string_view>

namespace system_info_core::platform {

// A udev database record's "E:KEY=value" properties (/run/udev/data/bMAJ:MIN).
std::map<std::string, std::string> parse_udev_properties(std::string_view text);

}  // namespace system_info_core::platform
