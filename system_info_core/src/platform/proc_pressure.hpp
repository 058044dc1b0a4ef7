#pragma once

// /proc/pressure/cpu, io and memory: "some avg10=0.00 avg60=0.00 avg300=0.00
// total=14036781" and the same for "full"; totals in microseconds.

#include <cstdint>
#include <optional>
#include <string_view>

namespace system_info_core::platform {

struct Pressure {
  std::optional<uint64_t> some_total;
  std::optional<uint64_t> full_total;
  bool operator==(const Pressure&) const = default;
};

// Lines of other prefixes are skipped, as a later kernel may add some. None
// for a "some" or "full" line not of the four fields above. Named apart from
// the cgroup files' parse_pressure: a return type is no part of a linked
// name, so two of one name and parameters are one symbol, and the linker
// handed this collector the other's, which wrote its larger result over the
// caller's stack.
std::optional<Pressure> parse_proc_pressure(std::string_view text);

}  // namespace system_info_core::platform
