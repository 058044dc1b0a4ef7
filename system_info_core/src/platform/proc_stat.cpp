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

namespace {

CpuTimes parse_cpu_times(std::string_view line) {
  std::string_view rest = line;
  next_field(rest, " \t");
  CpuTimes t;
  uint64_t* const fields[] = {&t.user,    &t.nice,    &t.system, &t.idle,  &t.iowait,
                              &t.irq,     &t.softirq, &t.steal,  &t.guest, &t.guest_nice};
  for (uint64_t* field : fields) {
    std::string_view text = next_field(rest, " \t");
    if (text.empty()) break;
    *field = parse_u64(text).value_or(0);
  }
  return t;
}

}  // namespace

std::optional<CpuStat> parse_cpu_stat(std::string_view proc_stat) {
  Lines lines(proc_stat);
  auto first = lines.next();
  if (!first || first->size() < 4 || !first->starts_with("cpu") || ((*first)[3] != ' ' && (*first)[3] != '\t'))
    return std::nullopt;
  CpuStat stat;
  stat.total = parse_cpu_times(*first);
  while (auto line = lines.next()) {
    if (!line->starts_with("cpu")) break;
    ++stat.cpus;
  }
  return stat;
}

std::optional<CpuStat> read_cpu_stat(const Root& root) {
  std::string text;
  if (!read_file(root.path("/proc/stat"), text)) return std::nullopt;
  return parse_cpu_stat(text);
}

}  // namespace system_info_core::platform
