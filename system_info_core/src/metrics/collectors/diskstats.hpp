#pragma once

#include <string_view>

namespace system_info_core::metrics {

// node_exporter's default diskstats.device-exclude,
// ^(ram|loop|fd|(h|s|v|xv)d[a-z]|nvme\d+n\d+p)\d+$: partitions of
// ram/loop/fd/hd/sd/vd/xvd/nvme devices and the ram, loop and fd devices.
inline constexpr std::string_view kDefaultDiskExclude = "^(ram|loop|fd|(h|s|v|xv)d[a-z]|nvme\\d+n\\d+p)\\d+$";
bool is_excluded_disk(std::string_view name);

}  // namespace system_info_core::metrics
