#pragma once

// The names of /sys/class/hwmon as node_exporter reads them: sensor files
// split into type, number and property, and names cleaned for labels.

#include <optional>
#include <string>
#include <string_view>

namespace system_info_core::platform {

struct HwmonSensorFile {
  std::string type;      // "temp"
  std::string sensor;    // "temp1": the type and the number as a number
  std::string property;  // "input"; "" for the bare file ("pwm1")
};

// <type><number>_<property>, the type the longest run without a digit:
// "temp1_crit_alarm", "pwm1", "beep_enable" and "temp_crit" (all type,
// number 0). None for a name with nothing after the number but "_", or a
// number past 64 bits.
std::optional<HwmonSensorFile> split_hwmon_sensor_file(std::string_view name);

// Lower case, every character outside [a-z0-9:_] an underscore, underscores
// trimmed from both ends ("platform_coretemp_0" from "coretemp.0").
std::string clean_hwmon_name(std::string_view text);

}  // namespace system_info_core::platform
