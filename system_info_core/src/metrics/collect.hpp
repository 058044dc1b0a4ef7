#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/statvfs.hpp"
#include "platform/statvfs_pool.hpp"
#include "system_info_core/metrics.hpp"

namespace system_info_core::metrics {

// The figures of each target, in order; none where statvfs failed or did not
// answer in time.
using StatvfsAll =
    std::function<std::vector<std::optional<platform::FsBlocks>>(std::span<const platform::StatvfsTarget>)>;

// The families read from `root`; `statvfs_all` is asked once for the
// exported mount points (as paths under the root). `uname` is read from the
// running kernel only for the system root.
std::vector<Family> collect_families(const Root& root, const StatvfsAll& statvfs_all, long ticks_per_second);

}  // namespace system_info_core::metrics
