#pragma once

#include <cstdint>
#include <string_view>

namespace system_info_core::platform {

// The model name of the processor block whose "processor" line carries
// `index`: the text after the last colon of its "model name" line (key case
// ignored), trimmed. Empty without such a block or line.
std::string_view find_model_name(std::string_view cpuinfo, uint32_t index);

// The clock in whole MHz from the first "cpu MHz", "bogomips" or "clock" line
// (case ignored), the fallback when cpufreq says nothing. 0 without such a
// line, or when its value is negative or not a number.
uint64_t find_clock_mhz(std::string_view cpuinfo);

// Sum of "cpu cores" over the distinct "physical id"s, a later pair for the
// same id replacing the earlier one. A value that does not parse ends the
// scan. 0 when nothing was recorded (virtual machines often print no
// "physical id").
uint64_t count_physical_cores(std::string_view cpuinfo);

}  // namespace system_info_core::platform
