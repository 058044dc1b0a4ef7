#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace system_info_core::platform {

// A sysfs CPU list ("1,3-5,9\n", as /sys/devices/system/cpu/isolated holds
// it) as the CPUs it names, in the order written. Empty for an empty list;
// none for anything else, or a CPU past 65535 (as node_exporter reads it, in
// 16 bits), so a hostile range cannot ask for billions of entries.
std::optional<std::vector<uint32_t>> parse_cpu_list(std::string_view text);

}  // namespace system_info_core::platform
