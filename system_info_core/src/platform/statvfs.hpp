#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace system_info_core::platform {

// The statvfs figures the disk report needs, as the kernel gave them.
struct FsBlocks {
  uint64_t block_size = 0;     // f_bsize
  uint64_t fragment_size = 0;  // f_frsize: the unit of the two counts
  uint64_t blocks = 0;         // f_blocks
  uint64_t available = 0;      // f_bavail: free to unprivileged users
  uint64_t free = 0;           // f_bfree: free to root too
  uint64_t files = 0;          // f_files
  uint64_t files_free = 0;     // f_ffree
  bool operator==(const FsBlocks&) const = default;
};

// statvfs on a path, retried on EINTR; none when it fails.
std::optional<FsBlocks> read_fs_blocks(const std::string& path);

}  // namespace system_info_core::platform
