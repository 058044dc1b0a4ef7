#pragma once

// Pure parsers of a control group's own files (cpu.stat, memory.stat,
// memory.events, cpuacct.stat, memory.oom_control, *.pressure, the limits and
// the CPU lists), v1 and v2 alike: each takes the file's text.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/proc_pressure.hpp"

namespace system_info_core::platform {

// The value of `key` in a flat keyed file of "key value" lines (cpu.stat,
// memory.stat, memory.events, cpuacct.stat, memory.oom_control): the first
// line naming it whose value parses; none when no line does.
std::optional<uint64_t> keyed_u64(std::string_view text, std::string_view key);

// The values of several keys in one pass over the text, each as keyed_u64
// gives it (memory.stat runs to some fifty lines). `out` has one slot a key.
void keyed_u64s(std::string_view text, std::span<const std::string_view> keys, std::span<std::optional<uint64_t>> out);

// A one-number file (memory.current, pids.current, cpuacct.usage).
std::optional<uint64_t> parse_single_u64(std::string_view text);

// A limit that may say "max" (memory.max, pids.max, memory.swap.max) or be
// v1's "no limit" (memory.limit_in_bytes at its page-rounded 2^63 - 1): none
// then, as for text that does not parse.
std::optional<uint64_t> parse_limit(std::string_view text);
std::optional<uint64_t> as_limit(uint64_t value);  // the same for a number already read

// How many CPUs a list such as "0-3,8,10-11" names (cpuset.cpus.effective,
// cpuset.effective_cpus); none for an empty or malformed list.
std::optional<uint32_t> count_cpu_list(std::string_view text);

}  // namespace system_info_core::platform
