/*
 * Gives the uptime in whole seconds from /proc/uptime, falling back to sysinfo(2), then 0.
 */
#include "platform/proc_uptime.hpp"

#include <sys/sysinfo.h>

#include "platform/file.hpp"
#include "platform/text.hpp"

namespace system_info_core::platform {

std::optional<uint64_t> parse_uptime(std::string_view proc_uptime) {
  // "350.42" gives 350; without a dot, find returns npos and the whole text is parsed.
  return parse_u64(proc_uptime.substr(0, proc_uptime.find('.')));
}

uint64_t read_uptime(const Root& root) {
  if (auto text = read_file(root, "/proc/uptime"))
    if (auto seconds = parse_uptime(*text)) return *seconds;
  struct sysinfo info {};
  if (sysinfo(&info) != 0 || info.uptime < 1) return 0;
  return static_cast<uint64_t>(info.uptime);
}

}  // namespace system_info_core::platform
