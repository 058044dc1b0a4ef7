#include "system_info_core/system_info.hpp"

namespace system_info_core {

// Placeholder until the process report lands: the record of an id that names
// no process.
ProcessInfo SystemInfo::process_with_pid(uint32_t pid) {
  ProcessInfo info;
  info.pid = pid;
  info.name = "Unknown";
  return info;
}

}  // namespace system_info_core
