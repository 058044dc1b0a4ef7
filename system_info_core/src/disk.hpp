#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/proc_pid_io.hpp"
#include "platform/statvfs.hpp"
#include "platform/statvfs_pool.hpp"
#include "system_info_core/records.hpp"
#include "system_info_core/root.hpp"

namespace system_info_core {

// One listed disk: its mountinfo fields as raw bytes and its statvfs
// figures, none when statvfs failed.
struct DiskReading {
  std::string name;
  std::string mount_point;
  std::optional<platform::FsBlocks> blocks;
};

// KB read and written between two passes, before rounding.
struct IoTraffic {
  float read_kb = 0.0f;
  float write_kb = 0.0f;
  bool operator==(const IoTraffic&) const = default;
};

struct DiskReadings {
  IoTraffic traffic;
  std::vector<DiskReading> disks;
};

// The growth of each process's counters from the first pass to the second,
// both sorted by pid, summed in single precision as KB. A process unreadable
// in either pass adds 0, one first seen in the second pass adds its whole
// counters, one gone by then adds nothing, and a counter that went down adds 0.
IoTraffic sum_io_growth(std::span<const platform::PidIo> first, std::span<const platform::PidIo> second);

// Two passes over the root's /proc back to back, then the disks of its
// mountinfo with statvfs through `pool` on each mount point (a path of the
// running system, whatever the root), one per device of the root's
// mountinfo. A disk whose statvfs has not answered within a second of the
// start of the statvfs calls has no figures, unless an earlier call's
// attempt answered late (see StatvfsPool).
DiskReadings read_disk(const Root& root, platform::StatvfsPool& pool = platform::StatvfsPool::process_wide());

DiskInfo make_disk_info(const DiskReadings& readings);

}  // namespace system_info_core
