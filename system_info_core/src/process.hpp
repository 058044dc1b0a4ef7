#pragma once

#include <cstdint>
#include <optional>

#include "platform/proc_pid_stat.hpp"
#include "system_info_core/records.hpp"
#include "system_info_core/root.hpp"

namespace system_info_core {

struct ProcessReadings {
  uint32_t pid = 0;
  std::optional<platform::PidCounters> counters;  // none: the id names no readable process
  uint64_t boot_time = 0;                         // seconds since the Unix epoch
  uint64_t ticks_per_second = 100;
  uint64_t page_size = 4096;
  uint64_t total_memory = 0;  // bytes
  uint64_t now = 0;           // seconds since the Unix epoch, taken after the other readings
};

// Reads only the one process: its stat and statm, plus boot time, MemTotal
// and the wall clock.
ProcessReadings read_process(const Root& root, uint32_t pid);

// The wall clock in whole seconds; 0 when it cannot be read or reads before
// 1970.
uint64_t wall_clock_seconds();

// A single reading gives no CPU time difference, so a found process has
// cpu_usage 0. An id without a process gets "Unknown" with start 0, so its
// run time is the current Unix time.
ProcessInfo make_process_info(ProcessReadings readings);

}  // namespace system_info_core
