#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "system_info_core/records.hpp"
#include "system_info_core/root.hpp"

namespace system_info_core {

struct HostReadings {
  std::optional<std::string> host_name;
  std::optional<std::string> os_name;
  std::optional<std::string> machine;
  std::optional<std::string> os_version;
  uint64_t boot_time = 0;  // seconds since the Unix epoch
  uint64_t uptime = 0;     // seconds
};

HostReadings read_host(const Root& root);

// Throws InternalError("Invalid boot time timestamp") for a boot moment that
// no date can hold.
HostInfo make_host_info(HostReadings readings);

}  // namespace system_info_core
