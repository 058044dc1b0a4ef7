#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// A group of one hierarchy and the groups above it, as far up as the mount
// shows the hierarchy: a subtree bind or a cgroup namespace hides what lies
// above its root.
struct CgroupChain {
  CgroupVersion version = CgroupVersion::v2;
  std::string group;              // as /proc/self/cgroup names it: "/docker/abc"
  std::vector<std::string> dirs;  // the group's directory, its parent's, ... the mount point last
  bool operator==(const CgroupChain&) const = default;
};

// The chain of the mounted v1 hierarchy carrying `controller` ("memory",
// "cpuacct"), else of the unified hierarchy, as find_cpu_cgroup chooses. An
// empty `controller` asks for the unified hierarchy alone (pressure files).
std::optional<CgroupChain> find_cgroup_chain(std::string_view proc_self_cgroup, std::string_view mountinfo,
                                             std::string_view controller);

struct CgroupMount {
  CgroupVersion version = CgroupVersion::v2;
  std::string root;         // the group the mount shows at its mount point
  std::string mount_point;  // unescaped, without a trailing "/"
  std::string super_options;
};

// The cgroup mounts of a mountinfo text that no later mount covers, read
// once for the chains of several controllers.
class CgroupMounts {
 public:
  explicit CgroupMounts(std::string_view mountinfo);
  // As find_cgroup_chain.
  std::optional<CgroupChain> chain(std::string_view proc_self_cgroup, std::string_view controller) const;

 private:
  std::vector<CgroupMount> mounts_;
};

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

// The smallest quota on the chain, by quota / period, and the index in
// `chain.dirs` of the group that holds it: that group is where the kernel
// throttles, and counts it. None when no group on the chain has a quota.
struct BindingQuota {
  CpuQuota quota;
  std::size_t level = 0;
  bool operator==(const BindingQuota&) const = default;
};
std::optional<BindingQuota> read_binding_cpu_quota(const Root& root, const CgroupChain& chain);

// quota / period rounded up to whole CPUs; none for a zero period or result.
std::optional<uint64_t> cpu_limit(const CpuQuota& quota);

// The CPU limit under `root` of the group and every group above it (the
// smallest), capped at `cpu_count`. None without a group, quota or limit. This is what process_cpu_limit computes once.
std::optional<uint32_t> compute_cpu_limit(const Root& root, uint32_t cpu_count);

// The limit of the calling process, capped at the schedulable CPU count;
// worked out on the first call and kept for the life of the process (a later
// change of the quota is not seen). Safe to call from several threads at once.
std::optional<uint32_t> process_cpu_limit();

// How many times process_cpu_limit has worked out the limit: at most 1.
uint32_t process_cpu_limit_computations();

}  // namespace system_info_core::platform
