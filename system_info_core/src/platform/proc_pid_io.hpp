#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "system_info_core/root.hpp"

namespace system_info_core::platform {

// Bytes a process has caused to be fetched from and sent to storage. The
// kernel sums them over all the process's threads, live and exited.
struct IoCounters {
  uint64_t read_bytes = 0;
  uint64_t write_bytes = 0;
  bool operator==(const IoCounters&) const = default;
};

// The "read_bytes" and "write_bytes" lines of a /proc/<pid>/io text; none
// when either is missing or its value is not an unsigned decimal.
std::optional<IoCounters> parse_pid_io(std::string_view text);

// One process as one pass over /proc saw it.
struct PidIo {
  uint32_t pid = 0;
  bool readable = false;  // its io file was read and parsed
  IoCounters counters;
  bool operator==(const PidIo&) const = default;
};

// A pass over the process table: every numeric entry of the root's /proc
// with its io file, sorted by pid. Only /proc/<pid>/io is read (a process's
// threads are already in it); an unreadable /proc gives an empty pass.
std::vector<PidIo> read_pid_io_pass(const Root& root);

}  // namespace system_info_core::platform
