#include "platform/source.hpp"

#include <cerrno>

#include "platform/file.hpp"

namespace system_info_core::platform {

Source read_source(const Root& root, std::string_view absolute, std::string& out) {
  const std::string path = root.path(absolute);
  errno = 0;
  if (read_file(path, out)) return Source::ok;
  const int error = errno;
  out.clear();
  // ESRCH: a /proc/<pid> file of a process that ended while it was read.
  return error == ENOENT || error == ENOTDIR || error == ESRCH ? Source::absent : Source::unreadable;
}

}  // namespace system_info_core::platform
