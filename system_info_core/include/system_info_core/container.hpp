#pragma once

// The calling process's own control group: its limits (the smallest on the
// path from the group up to its hierarchy's root), usage, throttling,
// pressure and OOM kills, in the kernel's units (bytes, nanoseconds,
// microseconds). A figure the kernel does not give is left out, never 0.

#include <cstdint>
#include <optional>
#include <string>

#include "system_info_core/root.hpp"

namespace system_info_core {

struct ContainerCpu {
  std::optional<double> limit;  // CPUs: quota / period of the group whose quota binds
  std::optional<uint64_t> quota_micros;
  std::optional<uint64_t> period_micros;
  std::optional<uint32_t> cpuset_cpus;  // CPUs the group may run on
  std::optional<uint64_t> usage_nanos;
  std::optional<uint64_t> user_nanos;
  std::optional<uint64_t> system_nanos;
  // Counted where the quota binds (an ancestor's, on v1), else the group's own.
  std::optional<uint64_t> periods;
  std::optional<uint64_t> throttled_periods;
  std::optional<uint64_t> throttled_nanos;
  bool operator==(const ContainerCpu&) const = default;
};

struct ContainerMemory {
  std::optional<uint64_t> limit;  // bytes
  std::optional<uint64_t> usage;
  std::optional<uint64_t> working_set;  // usage less inactive file pages, at least 0
  std::optional<uint64_t> rss;
  std::optional<uint64_t> cache;
  std::optional<uint64_t> swap;
  std::optional<uint64_t> peak;
  std::optional<uint64_t> failcnt;  // times usage hit the binding limit
  std::optional<uint64_t> oom_kills;
  bool operator==(const ContainerMemory&) const = default;
};

struct ContainerPids {
  std::optional<uint64_t> current;
  std::optional<uint64_t> limit;
  bool operator==(const ContainerPids&) const = default;
};

// One resource's pressure: the stall totals and the some-averages (percent).
struct ContainerPsi {
  uint64_t some_micros = 0;
  std::optional<uint64_t> full_micros;
  double some10 = 0;
  double some60 = 0;
  double some300 = 0;
  bool operator==(const ContainerPsi&) const = default;
};

struct ContainerPressure {
  std::optional<ContainerPsi> cpu;
  std::optional<ContainerPsi> memory;
  std::optional<ContainerPsi> io;
  bool operator==(const ContainerPressure&) const = default;
};

struct ContainerInfo {
  uint32_t cgroup_version = 2;  // of the hierarchy `path` is taken from
  std::string path;             // the memory controller's group, else the cpu's, else the unified one's
  std::optional<ContainerCpu> cpu;
  std::optional<ContainerMemory> memory;
  std::optional<ContainerPids> pids;
  std::optional<ContainerPressure> pressure;
  bool operator==(const ContainerInfo&) const = default;
};

// The group of the process reading `root`'s /proc/self, each controller's
// figures from its own hierarchy (v1, v2 or both). None when no group is
// found or nothing of it can be read. `ticks_per_second` converts v1's
// cpuacct.stat where cpuacct.usage_user is missing.
std::optional<ContainerInfo> read_container_info(const Root& root, long ticks_per_second);

}  // namespace system_info_core
