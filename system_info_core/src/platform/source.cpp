#include "platform/source.hpp"

#include <unistd.h>

#include <cerrno>

#include "platform/file.hpp"

namespace system_info_core::platform {

Source read_source(const Root& root, std::string_view absolute, std::string& out) {
  const std::string path = root.path(absolute);
  if (read_file(path, out)) return Source::ok;
  out.clear();
  // Asked after the failed read, so a file that vanished in between counts as absent.
  if (::access(path.c_str(), F_OK) != 0 && (errno == ENOENT || errno == ENOTDIR)) return Source::absent;
  return Source::unreadable;
}

}  // namespace system_info_core::platform
