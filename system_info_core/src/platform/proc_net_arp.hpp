#pragma once

// /proc/net/arp: a header, then "IP HW-type Flags HW-address Mask Device".

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace system_info_core::platform {

// Entries per device, in device order. None for a line of neither the
// header's nine words nor an entry's six columns.
std::optional<std::map<std::string, uint64_t, std::less<>>> parse_net_arp_devices(std::string_view text);

}  // namespace system_info_core::platform
