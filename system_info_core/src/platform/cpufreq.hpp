#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "system_info_core/root.hpp"

namespace system_info_core::platform {

// A scaling_cur_freq text (kHz, "2904000\n") in whole MHz, truncated.
std::optional<uint64_t> parse_scaling_cur_freq_mhz(std::string_view text);

// /sys/devices/system/cpu/cpu<cpu>/cpufreq/scaling_cur_freq in whole MHz. None
// where the kernel has no cpufreq driver (most virtual machines).
std::optional<uint64_t> read_scaling_cur_freq_mhz(const Root& root, uint32_t cpu);

// /sys/devices/system/cpu/cpu<cpu>/acpi_cppc/nominal_freq: the firmware's
// nominal (base) frequency, already in MHz, where ACPI CPPC gives one (ARM
// servers often have no cpufreq driver but this). None when missing, not a
// number or 0 (firmware that leaves the field out).
std::optional<uint64_t> read_cppc_nominal_freq_mhz(const Root& root, uint32_t cpu);

}  // namespace system_info_core::platform
