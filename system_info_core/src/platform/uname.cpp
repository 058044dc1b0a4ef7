#include "platform/uname.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <vector>

#include "platform/text.hpp"

namespace system_info_core::platform {

std::optional<std::string> c_field_text(std::string_view field, bool require_nul) {
  auto nul = field.find('\0');
  if (nul == std::string_view::npos && require_nul) return std::nullopt;
  std::string_view text = field.substr(0, nul);
  if (!is_valid_utf8(text)) return std::nullopt;
  return std::string(text);
}

std::optional<std::string> read_host_name() {
  long max = sysconf(_SC_HOST_NAME_MAX);
  if (max < 1) max = 255;  // POSIX leaves it unspecified when the call fails
  // The limit leaves out the NUL: glibc fails with ENAMETOOLONG for a name of
  // exactly that length unless the buffer has room for it too.
  std::vector<char> buffer(static_cast<std::size_t>(max) + 1, '\0');
  if (gethostname(buffer.data(), buffer.size()) != 0) return std::nullopt;
  return c_field_text(std::string_view(buffer.data(), buffer.size()), false);
}

std::optional<std::string> read_machine() {
  struct utsname names {};
  if (uname(&names) != 0) return std::nullopt;
  return c_field_text(std::string_view(names.machine, sizeof names.machine), true);
}

}  // namespace system_info_core::platform
