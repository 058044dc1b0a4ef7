#pragma once

// SELinux's state without libselinux, read as node_exporter's library reads
// it: enabled when selinuxfs is mounted (read-write) at /sys/fs/selinux and
// this process's label is not "kernel"; the current mode from selinuxfs's
// enforce file, the configured one from /etc/selinux/config.

#include <optional>
#include <string>
#include <string_view>

namespace system_info_core::platform {

inline constexpr int kSelinuxEnforcing = 1;
inline constexpr int kSelinuxPermissive = 0;
inline constexpr int kSelinuxDisabled = -1;

// The label as /proc/thread-self/attr/current holds it (NUL and line feed
// trimmed); enabled unless it is "kernel".
bool selinux_enabled(bool selinuxfs_mounted, std::string_view current_label);

// selinuxfs's enforce file, read as a whole number; disabled when absent or
// not a number.
int selinux_enforce_mode(const std::optional<std::string>& enforce);

// SELINUX= in /etc/selinux/config: enforcing, permissive, else disabled.
int selinux_config_mode(std::string_view config);

}  // namespace system_info_core::platform
