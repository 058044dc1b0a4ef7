#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "system_info_core/root.hpp"

namespace system_info_core::platform {

// The readings of /proc/<pid>/stat the process report uses. Fields are
// numbered as in proc(5): the name is field 2, the state field 3.
struct PidStat {
  std::string_view name;              // raw bytes of the command name, a view into the text
  uint64_t start_ticks = 0;           // field 22: clock ticks after boot
  std::optional<uint64_t> rss_pages;  // field 24, when present and numeric
  bool operator==(const PidStat&) const = default;
};

// The name runs from after the first "(" to the last ")", so a name holding
// ")" or blanks stays whole. None without both parentheses or without a
// numeric field 22.
std::optional<PidStat> parse_pid_stat(std::string_view text);

// The readings of /proc/<pid>/stat the processes collector counts.
struct PidState {
  std::string_view state;  // field 3: "R", "S", "D", "I", …
  uint64_t threads = 0;    // field 20
  bool operator==(const PidState&) const = default;
};

// None without both parentheses, a state, or a numeric field 20.
std::optional<PidState> parse_pid_stat_state(std::string_view text);

// The second field of /proc/<pid>/statm: resident pages.
std::optional<uint64_t> parse_pid_statm_resident(std::string_view text);

struct PidCounters {
  std::string name;  // raw bytes, not yet checked as UTF-8
  uint64_t start_ticks = 0;
  uint64_t resident_pages = 0;
  bool operator==(const PidCounters&) const = default;
};

// None when /proc/<pid>/stat cannot be read or parsed. Resident pages come
// from statm, else from field 24 of stat (statm may vanish with the process
// between the two reads), else 0. `buf` is reused for each file's text.
std::optional<PidCounters> read_pid_counters(const Root& root, uint32_t pid, std::string& buf);

}  // namespace system_info_core::platform
