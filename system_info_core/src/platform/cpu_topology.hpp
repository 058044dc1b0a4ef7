#pragma once

#include <cstdint>
#include <span>

#include "system_info_core/root.hpp"

namespace system_info_core::platform {

// More CPUs than any kernel supports (arm64 NR_CPUS tops out at 4096): a
// longer list is not a real machine's and is not walked.
inline constexpr std::size_t kMaxTopologyCpus = 8192;

// Physical cores among `cpus` by the kernel's topology: the number of
// distinct sibling sets, each CPU's
// /sys/devices/system/cpu/cpu<n>/topology/core_cpus_list, or
// thread_siblings_list on kernels before 5.4. Hardware threads of one core
// share a set, so SMT folds; cores without SMT each have their own. 0 when
// a CPU has neither file (no topology to go by) or `cpus` is empty.
uint64_t count_topology_cores(const Root& root, std::span<const uint32_t> cpus);

}  // namespace system_info_core::platform
