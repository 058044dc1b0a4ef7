#pragma once

#include "platform/proc_meminfo.hpp"
#include "system_info_core/records.hpp"
#include "system_info_core/root.hpp"

namespace system_info_core {

platform::MeminfoCounts read_memory(const Root& root);

// Whole MB by shifting; `free` is derived from `total` and `used`, not the
// kernel's MemFree. Swap is reported only from 1 MiB up.
MemoryInfo make_memory_info(const platform::MeminfoCounts& counts);

}  // namespace system_info_core
