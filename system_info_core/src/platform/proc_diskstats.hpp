#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace system_info_core::platform {

// One /proc/diskstats line: major, minor, name and the counters that follow
// (11 on old kernels, 15 from 4.18, 17 from 5.5).
struct DiskLine {
  uint32_t major = 0, minor = 0;
  std::string name;
  std::vector<uint64_t> fields;
};
std::vector<DiskLine> parse_diskstats(std::string_view text);

}  // namespace system_info_core::platform
