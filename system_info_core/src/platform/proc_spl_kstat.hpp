#pragma once

// ZFS's kstat files under /proc/spl/kstat/zfs, read as node_exporter reads
// them: the "name type data" tables (only 64-bit integer rows), a pool's io
// table (a header row of names, then rows of values) and its state.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace system_info_core::platform {

struct Kstat {
  std::vector<std::pair<std::string, uint64_t>> rows;  // as the file lists them
  std::string dataset_name;                            // an objset's dataset_name row
  bool had_header = false;                             // "name type data": without it the file is refused
  std::string error;                                   // a row of a 64-bit type whose value does not read
};

// `types`: the kstat types read, by their digit ("4" uint64, "3" int64).
Kstat parse_kstat_named(std::string_view text, std::string_view types);

// io: each name of the header row with its value in the rows after it.
Kstat parse_kstat_io(std::string_view text);

}  // namespace system_info_core::platform
