#include "system_info_core/system_info.hpp"

namespace system_info_core {

// Placeholder until the CPU report lands.
CpuInfo SystemInfo::cpu() {
  CpuInfo info;
  info.physical_cores = 1;
  info.logical_cores = 1;
  info.usage = 0.0f;
  return info;
}

}  // namespace system_info_core
