#pragma once

// /proc/interrupts: a header of one "CPUn" a CPU, then per interrupt its name,
// a count a CPU, and what it is ("IO-APIC 2-edge timer", "Local timer
// interrupts").

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace system_info_core::platform {

struct InterruptLine {
  std::string name;                      // "0", "NMI"
  std::vector<std::string_view> counts;  // one a CPU, as written: views into the text
  std::string info;                      // numbered ones: the chip; named ones: the whole description
  std::string devices;                   // numbered ones: the rest, words joined by one blank
  bool operator==(const InterruptLine&) const = default;
};

// Lines of fewer counts than CPUs (ERR, MIS) are skipped; a later line of a
// name replaces an earlier one. None for a text without its header line.
std::optional<std::vector<InterruptLine>> parse_interrupts(std::string_view text);

}  // namespace system_info_core::platform
