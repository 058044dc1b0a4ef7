#include "platform/proc_stat.hpp"

#include <time.h>

#include "platform/file.hpp"
#include "platform/text.hpp"

namespace system_info_core::platform {

std::optional<uint64_t> parse_boot_time(std::string_view proc_stat) {
  Lines lines(proc_stat);
  while (auto line = lines.next()) {
    if (!line->starts_with("btime")) continue;
    std::string_view rest = *line;
    next_field(rest, " ");
    return parse_u64(next_field(rest, " "));
  }
  return std::nullopt;
}

uint64_t read_boot_time(const Root& root) {
  if (auto text = read_file(root, "/proc/stat"))
    if (auto btime = parse_boot_time(*text)) return *btime;
  timespec now{}, since_boot{};
  if (clock_gettime(CLOCK_REALTIME, &now) != 0 || clock_gettime(CLOCK_BOOTTIME, &since_boot) != 0)
    return 0;
  return sat_sub(static_cast<uint64_t>(now.tv_sec), static_cast<uint64_t>(since_boot.tv_sec));
}

}  // namespace system_info_core::platform
