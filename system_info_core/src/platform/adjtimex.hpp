#pragma once

// The kernel clock's discipline, as adjtimex(2) reports it: a call that reads
// no file, so it answers for the running kernel whatever the root.

#include <sys/timex.h>

#include <optional>

namespace system_info_core::platform {

struct ClockDiscipline {
  int state = 0;  // adjtimex's return: TIME_OK … TIME_ERROR
  struct timex tx {};
};

// None when the call fails (EPERM in some sandboxes).
std::optional<ClockDiscipline> read_adjtimex();

}  // namespace system_info_core::platform
