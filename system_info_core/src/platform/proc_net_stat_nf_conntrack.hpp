#pragma once

// /proc/net/stat/nf_conntrack: a header, then one line per CPU of seventeen
// hexadecimal counters.

#include <cstdint>
#include <optional>
#include <string_view>

namespace system_info_core::platform {

// The counters node_exporter exports, summed over the CPUs.
struct ConntrackStat {
  uint64_t found = 0, invalid = 0, ignore = 0, insert = 0, insert_failed = 0, drop = 0, early_drop = 0,
           search_restart = 0;
  bool operator==(const ConntrackStat&) const = default;
};

// None for a line that is not seventeen hexadecimal numbers (the header
// aside); sums saturate.
std::optional<ConntrackStat> parse_net_stat_nf_conntrack(std::string_view text);

}  // namespace system_info_core::platform
