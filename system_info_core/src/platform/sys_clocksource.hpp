#pragma once

// /sys/devices/system/clocksource/clocksource<N>/available_clocksource and
// current_clocksource.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system_info_core/root.hpp"

namespace system_info_core::platform {

struct ClockSource {
  std::string device;  // the N of clocksource<N>
  std::vector<std::string> available;
  std::string current;
  bool operator==(const ClockSource&) const = default;
};

// The white-space separated names of available_clocksource.
std::vector<std::string> parse_clocksource_names(std::string_view text);

// In device order; none when the directory is absent. None too when a
// device's files cannot be read.
std::optional<std::vector<ClockSource>> read_clocksources(const Root& root);

}  // namespace system_info_core::platform
