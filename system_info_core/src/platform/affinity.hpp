#pragma once

#include <cstdint>

namespace system_info_core::platform {

// The CPUs the calling thread may run on: the bits set in its affinity mask
// (a 128-byte mask covers 1024 CPUs), else the online processor count, at
// least 1. taskset and cpusets show up here.
uint32_t schedulable_cpu_count();

}  // namespace system_info_core::platform
