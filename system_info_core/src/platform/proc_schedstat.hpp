#pragma once

// /proc/schedstat: per CPU, "cpuN" and nine counters, of which the seventh to
// ninth are the nanoseconds spent running and waiting, and the timeslices run.

#include <cstdint>
#include <string_view>
#include <vector>

namespace system_info_core::platform {

struct SchedstatCpu {
  std::string_view cpu;  // "0": a view into the text
  uint64_t running_ns = 0;
  uint64_t waiting_ns = 0;
  uint64_t timeslices = 0;
  bool operator==(const SchedstatCpu&) const = default;
};

// Lines of other kinds (version, timestamp, domainN) and cpu lines of fewer
// than nine numeric counters are skipped.
std::vector<SchedstatCpu> parse_schedstat(std::string_view text);

}  // namespace system_info_core::platform
