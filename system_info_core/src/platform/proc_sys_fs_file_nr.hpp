#pragma once

// /proc/sys/fs/file-nr: allocated handles, free allocated handles (0 since
// Linux 2.6) and the maximum.

#include <cstdint>
#include <optional>
#include <string_view>

namespace system_info_core::platform {

struct FileNr {
  uint64_t allocated = 0;
  uint64_t maximum = 0;
  bool operator==(const FileNr&) const = default;
};

// None unless the line holds exactly three unsigned numbers.
std::optional<FileNr> parse_file_nr(std::string_view text);

}  // namespace system_info_core::platform
