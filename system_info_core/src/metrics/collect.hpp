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
using StatvfsFigures = std::vector<std::optional<platform::FsBlocks>>;
using StatvfsAll = std::function<StatvfsFigures(std::span<const platform::StatvfsTarget>)>;
// The same in two steps: starts the calls and returns at once with what
// waits for their figures (the targets stay alive until then).
using StatvfsStart =
    std::function<std::function<StatvfsFigures()>(std::span<const platform::StatvfsTarget>)>;

// The families read from `root`; the statvfs calls are started once for the
// exported mount points (as paths under the root) right after the mount
// table is read, and the other files are read while they run. `uname` is
// read from the running kernel only for the system root.
std::vector<Family> collect_families(const Root& root, const StatvfsStart& statvfs_start, long ticks_per_second);
// With statvfs in one step.
std::vector<Family> collect_families(const Root& root, const StatvfsAll& statvfs_all, long ticks_per_second);

}  // namespace system_info_core::metrics
