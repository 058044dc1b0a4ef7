#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "system_info_core/root.hpp"

namespace system_info_core::platform {

enum class CgroupVersion { v1, v2 };

struct CgroupDir {
  CgroupVersion version = CgroupVersion::v2;
  std::string path;  // as the process sees it: "/sys/fs/cgroup/cpu/docker/abc"
  bool operator==(const CgroupDir&) const = default;
};

// The group directory that governs the process's CPU time, from the texts of
// /proc/self/cgroup and /proc/self/mountinfo. The group path is taken relative
// to the mount's root, which is not "/" when a container runtime bind-mounts
// only its own subtree. A mounted v1 hierarchy carrying the cpu controller
// wins over the v2 unified hierarchy: on a hybrid host the controller lives in
// v1 and the v2 group has no cpu.max. None when no mount shows the group.
std::optional<CgroupDir> find_cpu_cgroup(std::string_view proc_self_cgroup, std::string_view mountinfo);

struct CpuQuota {
  uint64_t quota = 0;   // microseconds of CPU time per period
  uint64_t period = 0;  // microseconds
  bool operator==(const CpuQuota&) const = default;
};

// cpu.max: "quota period" on its first line. "max" as quota (no limit) does
// not parse and gives none.
std::optional<CpuQuota> parse_cpu_max(std::string_view text);

// cpu.max (v2) or cpu.cfs_quota_us and cpu.cfs_period_us (v1, where -1 means
// no limit and does not parse either).
std::optional<CpuQuota> read_cpu_quota(const Root& root, const CgroupDir& dir);

// quota / period rounded up to whole CPUs; none for a zero period or result.
std::optional<uint64_t> cpu_limit(const CpuQuota& quota);

// The group's CPU limit under `root`, capped at `cpu_count`. None without a
// group, quota or limit. This is what process_cpu_limit computes once.
std::optional<uint32_t> compute_cpu_limit(const Root& root, uint32_t cpu_count);

// The limit of the calling process, capped at the schedulable CPU count;
// worked out on the first call and kept for the life of the process (a later
// change of the quota is not seen). Safe to call from several threads at once.
std::optional<uint32_t> process_cpu_limit();

// How many times process_cpu_limit has worked out the limit: at most 1.
uint32_t process_cpu_limit_computations();

}  // namespace system_info_core::platform
