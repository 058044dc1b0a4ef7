/*
 * Wraps statvfs and hands its figures on unscaled.
 */
#include "platform/statvfs.hpp"

#include <sys/statvfs.h>

#include <cerrno>

namespace system_info_core::platform {

std::optional<FsBlocks> read_fs_blocks(const std::string& path) {
  struct statvfs st {};
  int rc;
  do {
    rc = ::statvfs(path.c_str(), &st);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) return std::nullopt;
  // Filled by position: the order must follow the fields of FsBlocks, where available comes before
  // free.
  return FsBlocks{st.f_bsize, st.f_frsize, st.f_blocks, st.f_bavail, st.f_bfree, st.f_files, st.f_ffree};
}

}  // namespace system_info_core::platform
