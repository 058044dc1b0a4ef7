/*
 * Collects the host's names, release, boot time and uptime, then shapes them into the report.
 * Reading keeps a missing text as an empty optional, and only make_host_info decides what replaces
 * it.
 */
#include "host.hpp"

#include <utility>

#include "platform/os_release.hpp"
#include "platform/proc_stat.hpp"
#include "platform/proc_uptime.hpp"
#include "platform/uname.hpp"
#include "system_info_core/internal_error.hpp"
#include "system_info_core/system_info.hpp"

namespace system_info_core {

HostReadings read_host(const Root& root) {
  HostReadings r;
  r.host_name = platform::read_host_name();
  auto release = platform::read_release_values(root);
  r.os_name = std::move(release.name);
  r.machine = platform::read_machine();
  r.os_version = std::move(release.version);
  r.boot_time = platform::read_boot_time(root);
  r.uptime = platform::read_uptime(root);
  return r;
}

// Takes the readings by value so that their strings can be moved into the report. The boot time is
// converted first, as it is the one field whose failure ends the call.
HostInfo make_host_info(HostReadings r) {
  auto boot = date_time_from_unix_seconds(r.boot_time);
  if (!boot) throw InternalError("Invalid boot time timestamp");
  HostInfo info;
  // Rolling distributions have no VERSION_ID and no lsb-release; an empty
  // text keeps the report complete.
  info.host_name = std::move(r.host_name).value_or("");
  info.os_name = std::move(r.os_name).value_or("");
  info.os_version = std::move(r.os_version).value_or("");
  info.os_type = "linux";
  info.arch = std::move(r.machine).value_or("x86_64");
  info.boot_time = *boot;
  info.uptime = r.uptime;
  return info;
}

HostInfo SystemInfo::host() { return make_host_info(read_host(Root::system())); }

}  // namespace system_info_core
