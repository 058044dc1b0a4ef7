#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system_info_core/root.hpp"

namespace system_info_core::platform {

// The second field of the first line beginning with "btime", the line split
// at single blanks with empty pieces skipped.
std::optional<uint64_t> parse_boot_time(std::string_view proc_stat);

// Seconds since the Unix epoch at which the system booted: /proc/stat's btime,
// else the whole seconds of the wall clock minus CLOCK_BOOTTIME, else 0. The
// system's btime is read once and reused while the clocks show that the
// file would still print it (platform/boot_time.hpp).
uint64_t read_boot_time(const Root& root);

// Cumulative CPU time of one "cpu" line, in clock ticks. Kernels before 2.6.33
// print fewer fields; the missing ones read 0.
struct CpuTimes {
  uint64_t user = 0;
  uint64_t nice = 0;
  uint64_t system = 0;
  uint64_t idle = 0;
  uint64_t iowait = 0;
  uint64_t irq = 0;
  uint64_t softirq = 0;
  uint64_t steal = 0;
  uint64_t guest = 0;
  uint64_t guest_nice = 0;
  bool operator==(const CpuTimes&) const = default;
};

struct CpuStat {
  CpuTimes total;        // the aggregate "cpu " line
  std::size_t cpus = 0;  // the "cpuN" lines that follow it
  bool operator==(const CpuStat&) const = default;
};

// The first line must be the aggregate ("cpu" and a blank); each following
// line that begins with "cpu" counts as one CPU, up to the first that does
// not. A field that does not parse reads 0. None without the aggregate line.
std::optional<CpuStat> parse_cpu_stat(std::string_view proc_stat);
std::optional<CpuStat> read_cpu_stat(const Root& root);

// The metrics' view of /proc/stat: every "cpuN" line (the aggregate is not
// one) in clock ticks, user nice system idle iowait irq softirq steal guest
// guest_nice, missing fields 0; and the scalars, each none where the kernel
// left it out.
struct CpuLine {
  std::string cpu;  // "N"
  std::array<uint64_t, 10> ticks{};
};

struct StatScalars {
  std::optional<uint64_t> boot_time, context_switches, forks, interrupts, procs_running, procs_blocked;
};

struct ProcStat {
  std::vector<CpuLine> cpus;
  StatScalars scalars;
};
ProcStat parse_proc_stat(std::string_view text);

}  // namespace system_info_core::platform
