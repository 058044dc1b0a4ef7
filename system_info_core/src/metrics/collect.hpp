#pragma once

#include "metrics/collector.hpp"

namespace system_info_core::metrics {

// The families of the collectors on by default, read from `root`, with the
// statvfs calls of the filesystem collector made by `statvfs_start` (tests
// stand in for the process's pool).
std::vector<Family> collect_families(const Root& root, const StatvfsStart& statvfs_start, long ticks_per_second);
// With statvfs in one step.
std::vector<Family> collect_families(const Root& root, const StatvfsAll& statvfs_all, long ticks_per_second);

// The same with the collectors and options of `config`.
Collection collect_families(const CollectConfig& config, const StatvfsStart& statvfs_start, long ticks_per_second);
Collection collect_families(const CollectConfig& config, const StatvfsAll& statvfs_all, long ticks_per_second);

}  // namespace system_info_core::metrics
