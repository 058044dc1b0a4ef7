#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace system_info_core::platform {

// One md device of /proc/mdstat, read as node_exporter's library reads it.
struct MdDevice {
  std::string name;
  std::string state;  // active, inactive, recovering, resyncing or checking
  uint64_t disks_active = 0;
  uint64_t disks_total = 0;
  uint64_t disks_failed = 0;
  uint64_t disks_spare = 0;
  uint64_t blocks_total = 0;
  uint64_t blocks_synced = 0;
};

struct MdStat {
  std::vector<MdDevice> devices;
  std::string error;  // a device whose lines do not read; devices then empty
};

MdStat parse_mdstat(std::string_view text);

}  // namespace system_info_core::platform
