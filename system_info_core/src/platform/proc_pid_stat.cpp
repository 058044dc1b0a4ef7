/*
 * Extracts a few numbered fields from a process's stat and statm texts. Both stat parsers first
 * find the parenthesised name and count fields from behind it, since the name itself may hold
 * blanks. The reader joins the two files into one owned result, using a single buffer for both in
 * turn.
 */
#include "platform/proc_pid_stat.hpp"

#include <charconv>

#include "platform/file.hpp"
#include "platform/text.hpp"

namespace system_info_core::platform {

std::optional<PidStat> parse_pid_stat(std::string_view text) {
  // With "7 (a) b) S 1", the first "(" and the last ")" give the name "a) b" and leave " S 1" to
  // split.
  auto open = text.find('(');
  auto close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;

  PidStat stat;
  stat.name = text.substr(open + 1, close - open - 1);
  std::string_view rest = text.substr(close + 1);
  std::optional<uint64_t> start;
  // Fields after the name start at 3 (the state).
  for (int number = 3; number <= 24; ++number) {
    std::string_view field = next_field(rest, " \n");
    // A short line is not an error yet: what matters is whether field 22 was reached, and field 24
    // may be absent.
    if (field.empty()) break;
    if (number == 22) start = parse_u64(field);
    if (number == 24) stat.rss_pages = parse_u64(field);
  }
  if (!start) return std::nullopt;
  stat.start_ticks = *start;
  return stat;
}

std::optional<PidState> parse_pid_stat_state(std::string_view text) {
  const auto open = text.find('(');
  const auto close = text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  std::string_view rest = text.substr(close + 1);
  PidState out;
  out.state = next_field(rest, " \n");
  if (out.state.empty()) return std::nullopt;
  std::optional<uint64_t> threads;
  // Field 3 is already taken as the state, so counting resumes at 4; here a line ending before
  // field 20 fails at once.
  for (int number = 4; number <= 20; ++number) {
    const std::string_view field = next_field(rest, " \n");
    if (field.empty()) return std::nullopt;
    if (number == 20) threads = parse_u64(field);
  }
  if (!threads) return std::nullopt;
  out.threads = *threads;
  return out;
}

std::optional<uint64_t> parse_pid_statm_resident(std::string_view text) {
  // Drops the first field so that the next call yields the second.
  next_field(text, " \n");
  return parse_u64(next_field(text, " \n"));
}

std::optional<PidCounters> read_pid_counters(const Root& root, uint32_t pid, std::string& buf) {
  char digits[10];
  auto [end, ec] = std::to_chars(digits, digits + sizeof digits, pid);
  (void)ec;  // ten digits hold every 32-bit value
  std::string dir = root.path("/proc/");
  dir.append(digits, end);

  if (!read_file(dir + "/stat", buf)) return std::nullopt;
  auto stat = parse_pid_stat(buf);
  if (!stat) return std::nullopt;
  PidCounters counters;
  // Copied now because `stat->name` points into `buf`, which the statm read below overwrites; the
  // numbers are already held by value.
  counters.name.assign(stat->name);
  counters.start_ticks = stat->start_ticks;
  std::optional<uint64_t> rss = stat->rss_pages;

  std::optional<uint64_t> resident;
  if (read_file(dir + "/statm", buf)) resident = parse_pid_statm_resident(buf);
  counters.resident_pages = resident.value_or(rss.value_or(0));
  return counters;
}

}  // namespace system_info_core::platform
