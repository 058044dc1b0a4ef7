#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "system_info_core/root.hpp"

namespace system_info_core::platform {

// The byte counts the memory and process reports take from /proc/meminfo.
struct MeminfoCounts {
  uint64_t total = 0;      // MemTotal
  uint64_t available = 0;  // MemAvailable, or its estimate on kernels before 3.14
  uint64_t swap_total = 0;
  uint64_t swap_free = 0;
  bool operator==(const MeminfoCounts&) const = default;
};

// Each line is "Key:", blanks, a number of KiB and the unit. A key that is
// missing, or whose number does not parse, reads 0; counts saturate at the
// 64-bit maximum.
MeminfoCounts parse_meminfo(std::string_view text);

// All zeros when the file cannot be read. `buf` is reused for the file's text.
MeminfoCounts read_meminfo(const Root& root, std::string& buf);
MeminfoCounts read_meminfo(const Root& root);

// The metrics' view: every line, the key with "(x)" turned into "_x" as
// node_exporter names it, the number, and whether it is in kB.
struct MeminfoField {
  std::string name;
  uint64_t value = 0;
  bool kib = false;
};
std::vector<MeminfoField> parse_meminfo_fields(std::string_view text);

}  // namespace system_info_core::platform
