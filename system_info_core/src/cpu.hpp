#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/proc_stat.hpp"
#include "system_info_core/records.hpp"
#include "system_info_core/root.hpp"
#include "system_info_core/system_info.hpp"

namespace system_info_core {

inline constexpr std::chrono::nanoseconds kCpuWindow = CpuWindow::length;

struct CpuReadings {
  // Aggregate counters at each end of the window; both the same (zero when
  // the first is missing) unless /proc/stat gave both.
  platform::CpuTimes first;
  platform::CpuTimes second;
  bool has_cpu = false;         // the first reading listed at least one CPU
  std::string model_name;       // of the first CPU
  uint64_t frequency_mhz = 0;   // of the first CPU
  uint64_t physical_cores = 0;  // 0 when /proc/cpuinfo records none
  uint32_t logical_cores = 1;
  bool has_stat = false;  // the first reading of /proc/stat succeeded
};

// Busy share of the time between two counter sets, in percent from 0 to 100,
// in single precision. Guest time is already part of user and nice, so it is
// taken out there and counted once with steal.
float cpu_usage(const platform::CpuTimes& previous, const platform::CpuTimes& latest);

// The first reading: counters, model name, frequency and, from the same
// read of /proc/cpuinfo, the physical core count. Leaves logical_cores at 1.
CpuReadings read_cpu_first(const Root& root);

// The second reading, counters only, at the far end of the window.
void read_cpu_second(const Root& root, CpuReadings& readings);

// Both readings with a pause of `window` between them.
CpuReadings read_cpu(const Root& root, std::chrono::nanoseconds window);

// The control group's CPU limit, else the schedulable CPU count.
uint32_t logical_cpu_count();

CpuInfo make_cpu_info(const CpuReadings& readings);

// The machine's report over a window of the given length; SystemInfo::cpu()
// is this over kCpuWindow.
CpuInfo cpu_over(std::chrono::nanoseconds window);

}  // namespace system_info_core
