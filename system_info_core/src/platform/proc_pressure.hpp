#pragma once

// Pressure stall information, in one format wherever the kernel keeps it:
// /proc/pressure/cpu, io and memory for the machine, cpu.pressure,
// memory.pressure and io.pressure for a control group.

#include <cstdint>
#include <optional>
#include <string_view>

namespace system_info_core::platform {

// One line of a pressure file: "some avg10=0.12 avg60=0.05 avg300=0.01 total=123456".
struct PsiLine {
  double avg10 = 0;
  double avg60 = 0;
  double avg300 = 0;
  uint64_t total_micros = 0;
  bool operator==(const PsiLine&) const = default;
};

struct PsiFile {
  std::optional<PsiLine> some;
  std::optional<PsiLine> full;  // cpu.pressure has none before Linux 5.13
  bool operator==(const PsiFile&) const = default;
};

// Lines of other prefixes are skipped, as a later kernel may add some; a
// "some" or "full" line that does not parse whole is left out.
PsiFile parse_pressure(std::string_view text);

}  // namespace system_info_core::platform
