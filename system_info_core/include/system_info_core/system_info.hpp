#pragma once

#include <cstdint>
#include <vector>

#include "system_info_core/records.hpp"

namespace system_info_core {

// The collectors. Each takes fresh readings of the running system, condenses
// them into its record and forgets them; none reports an error.
struct SystemInfo {
  static HostInfo host();
  static CpuInfo cpu();                      // blocks for its 200 ms window
  static MemoryInfo memory();
  static DiskInfo disk();
  static std::vector<NetworkInfo> network();
  static NetworkInfo current_network();      // blocks for its 100 ms window
  static ProcessInfo process_with_pid(uint32_t pid);
};

}  // namespace system_info_core
