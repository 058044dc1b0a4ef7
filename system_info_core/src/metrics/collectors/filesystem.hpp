#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "metrics/pattern.hpp"
#include "platform/proc_mountinfo.hpp"

namespace system_info_core::metrics {

// One mountinfo line as the filesystem collector needs it: the device
// number, the mount point and source with the kernel's escapes decoded, the
// type, whether the mount or its super block is read-only, and the device
// its point reaches (empty where only a statvfs there can tell).
struct MountInfo {
  uint32_t major = 0, minor = 0;
  std::string mount_point;
  std::string fs_type;
  std::string source;
  bool read_only = false;
  std::string reached = {};
};
std::vector<MountInfo> mount_infos(std::span<const platform::MountinfoEntry> entries);
std::vector<MountInfo> parse_mountinfo(std::string_view text);

// node_exporter 1.5.0's default exclusions: mount points under /dev, /proc,
// /sys, the contents of /run/credentials, /var/lib/docker and
// /var/lib/containers/storage; pseudo and image file-system types.
inline constexpr std::string_view kDefaultMountPointsExclude =
    "^/(dev|proc|run/credentials/.+|sys|var/lib/docker/.+|var/lib/containers/storage/.+)($|/)";
inline constexpr std::string_view kDefaultFsTypesExclude =
    "^(autofs|binfmt_misc|bpf|cgroup2?|configfs|debugfs|devpts|devtmpfs|fusectl|hugetlbfs|iso9660|mqueue|nsfs|overlay|"
    "proc|procfs|pstore|rpc_pipefs|securityfs|selinuxfs|squashfs|sysfs|tracefs)$";
bool is_excluded_mount_point(std::string_view mount_point);
bool is_excluded_fs_type(std::string_view fs_type);

// One entry per mount point, the last mounted (the one a path resolves to)
// in place of the first, with the exclusions applied.
std::vector<MountInfo> exported_mounts(std::vector<MountInfo> mounts);
std::vector<MountInfo> exported_mounts(std::vector<MountInfo> mounts, const Pattern& mount_points_exclude,
                                       const Pattern& fs_types_exclude);

}  // namespace system_info_core::metrics
