/*
 * Describes the container record as plain structs, each paired with a fields() overload that gives
 * its property names. from_core fills the structs; to_js_value then finds the overload through the
 * struct's namespace, walks the tuple and recurses into members that have a fields() of their own,
 * so converting a ContainerInfo converts its nested groups too. A struct, its fields() and its
 * initialiser in from_core have to change together.
 */
#pragma once

// The JavaScript record of hostprobe/container: the core's reading in bytes,
// seconds and CPUs, each figure the kernel did not give left out.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "convert.hpp"
#include "system_info_core/container.hpp"

namespace system_info_node::types {

namespace core = system_info_core;

// Units differ within the struct: quota and period stay in microseconds, while the usage, user,
// system and throttled times are seconds.
struct ContainerCpu {
  std::optional<double> limit;
  std::optional<double> quota_micros;
  std::optional<double> period_micros;
  // Small enough for the uint32_t overload of to_js_value. A uint64_t member would not compile,
  // since the call would be ambiguous between the number overloads; that is why the wide counters
  // are doubles.
  std::optional<uint32_t> cpuset_cpus;
  std::optional<double> usage_seconds;
  std::optional<double> user_seconds;
  std::optional<double> system_seconds;
  std::optional<double> periods;
  std::optional<double> throttled_periods;
  std::optional<double> throttled_seconds;
};

// The argument is never read; its type alone selects the overload. A member added to the struct
// but not here still compiles, and simply never reaches JavaScript.
inline auto fields(const ContainerCpu&) {
  using R = ContainerCpu;
  return std::tuple{field("limit", &R::limit),
                    field("quotaMicros", &R::quota_micros),
                    field("periodMicros", &R::period_micros),
                    field("cpusetCpus", &R::cpuset_cpus),
                    field("usageSeconds", &R::usage_seconds),
                    field("userSeconds", &R::user_seconds),
                    field("systemSeconds", &R::system_seconds),
                    field("periods", &R::periods),
                    field("throttledPeriods", &R::throttled_periods),
                    field("throttledSeconds", &R::throttled_seconds)};
}

// The failcnt and oom_kills members are counts; the others are bytes.
struct ContainerMemory {
  std::optional<double> limit;
  std::optional<double> usage;
  std::optional<double> working_set;
  std::optional<double> rss;
  std::optional<double> cache;
  std::optional<double> swap;
  std::optional<double> peak;
  std::optional<double> failcnt;
  std::optional<double> oom_kills;
};

inline auto fields(const ContainerMemory&) {
  using R = ContainerMemory;
  return std::tuple{field("limit", &R::limit), field("usage", &R::usage),     field("workingSet", &R::working_set),
                    field("rss", &R::rss),     field("cache", &R::cache),     field("swap", &R::swap),
                    field("peak", &R::peak),   field("failcnt", &R::failcnt), field("oomKills", &R::oom_kills)};
}

struct ContainerPids {
  std::optional<double> current;
  std::optional<double> limit;
};

inline auto fields(const ContainerPids&) {
  return std::tuple{field("current", &ContainerPids::current), field("limit", &ContainerPids::limit)};
}

// Members that are not optional appear whenever the group itself does, so a 0 here is a reported
// figure. Only fullSeconds can be missing.
struct ContainerPsi {
  double some_seconds = 0;
  std::optional<double> full_seconds;
  double some10 = 0;
  double some60 = 0;
  double some300 = 0;
};

inline auto fields(const ContainerPsi&) {
  using R = ContainerPsi;
  return std::tuple{field("someSeconds", &R::some_seconds), field("fullSeconds", &R::full_seconds),
                    field("some10", &R::some10), field("some60", &R::some60), field("some300", &R::some300)};
}

// Each resource can be missing by itself. If all three are, a present ContainerPressure still
// converts, to an empty object.
struct ContainerPressure {
  std::optional<ContainerPsi> cpu;
  std::optional<ContainerPsi> memory;
  std::optional<ContainerPsi> io;
};

inline auto fields(const ContainerPressure&) {
  using R = ContainerPressure;
  return std::tuple{field("cpu", &R::cpu), field("memory", &R::memory), field("io", &R::io)};
}

// The version and path are set on every record, while a missing group leaves its property out, so
// scripts must test for `cpu` before reading `cpu.limit`. A missing record as a whole is not
// expressed here: the caller answers null.
struct ContainerInfo {
  uint32_t cgroup_version = 0;
  std::string path;
  std::optional<ContainerCpu> cpu;
  std::optional<ContainerMemory> memory;
  std::optional<ContainerPids> pids;
  std::optional<ContainerPressure> pressure;
};

inline auto fields(const ContainerInfo&) {
  using R = ContainerInfo;
  return std::tuple{field("cgroupVersion", &R::cgroup_version),
                    field("path", &R::path),
                    field("cpu", &R::cpu),
                    field("memory", &R::memory),
                    field("pids", &R::pids),
                    field("pressure", &R::pressure)};
}

// Takes an rvalue because the path string is moved out; the caller should not read `info.path`
// afterwards.
ContainerInfo from_core(core::ContainerInfo&& info);

}  // namespace system_info_node::types
