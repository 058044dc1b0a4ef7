#pragma once

// An XFS file system's counters, /sys/fs/xfs/<device>/stats/stats: a label
// and its values a line, checked as node_exporter's library checks them
// (32-bit counters, xpc's 64-bit; the lines it reads with their lengths).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace system_info_core::platform {

struct XfsStats {
  std::map<std::string, std::vector<uint64_t>, std::less<>> lines;  // by label
  std::string error;
};

XfsStats parse_xfs_stats(std::string_view text);

}  // namespace system_info_core::platform
