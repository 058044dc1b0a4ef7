/*
 * Turns the core's container reading into the record that JavaScript receives, with 64-bit
 * integers as doubles and run times as seconds. from_core works from the outer record inwards, and
 * convert() applies a lambda to each group that is present. An absent group or figure stays absent
 * and never turns into 0, which would read as a measurement.
 */
#include "container_types.hpp"

#include <utility>

namespace system_info_node::types {

namespace {

// Counts and bytes stay exact as doubles up to 2^53 (8 PiB); no group's come near.
std::optional<double> number(const std::optional<uint64_t>& v) {
  if (!v) return std::nullopt;
  return static_cast<double>(*v);
}

// `per_second` is how many source units make one second: 2500000 microseconds with 1e6 give 2.5,
// and nanoseconds take 1e9.
std::optional<double> seconds(const std::optional<uint64_t>& v, double per_second) {
  if (!v) return std::nullopt;
  return static_cast<double>(*v) / per_second;
}

// The result type follows from what `c` returns, so a lambda and the plain function psi both fit.
template <class Core, class Convert>
auto convert(const std::optional<Core>& v, Convert c) -> std::optional<decltype(c(*v))> {
  if (!v) return std::nullopt;
  return c(*v);
}

// Only the full total can be missing; the three averages are copied unscaled.
ContainerPsi psi(const core::ContainerPsi& p) {
  return {static_cast<double>(p.some_micros) / 1e6, seconds(p.full_micros, 1e6), p.some10, p.some60, p.some300};
}

}  // namespace

ContainerInfo from_core(core::ContainerInfo&& info) {
  ContainerInfo out;
  out.cgroup_version = info.cgroup_version;
  out.path = std::move(info.path);
  out.cpu = convert(info.cpu, [](const core::ContainerCpu& c) {
    // Values go in by position, in the order ContainerCpu declares its members. Nearly all share
    // one type, so two swapped lines would still compile and report each other's figures.
    return ContainerCpu{c.limit,
                        number(c.quota_micros),
                        number(c.period_micros),
                        c.cpuset_cpus,
                        seconds(c.usage_nanos, 1e9),
                        seconds(c.user_nanos, 1e9),
                        seconds(c.system_nanos, 1e9),
                        number(c.periods),
                        number(c.throttled_periods),
                        seconds(c.throttled_nanos, 1e9)};
  });
  out.memory = convert(info.memory, [](const core::ContainerMemory& m) {
    return ContainerMemory{number(m.limit), number(m.usage), number(m.working_set), number(m.rss),      number(m.cache),
                           number(m.swap),  number(m.peak),  number(m.failcnt),     number(m.oom_kills)};
  });
  out.pids = convert(info.pids, [](const core::ContainerPids& p) {
    return ContainerPids{number(p.current), number(p.limit)};
  });
  out.pressure = convert(info.pressure, [](const core::ContainerPressure& p) {
    return ContainerPressure{convert(p.cpu, psi), convert(p.memory, psi), convert(p.io, psi)};
  });
  return out;
}

}  // namespace system_info_node::types
