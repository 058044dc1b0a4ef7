#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/proc_mountinfo.hpp"
#include "system_info_core/root.hpp"

namespace system_info_core::platform {

// One disk of the report from mountinfo, as raw bytes (not necessarily UTF-8).
struct MountEntry {
  std::string source;
  std::string mount_point;
  std::string fs_type;
  // "major:minor" of the file system the mount point reaches (see
  // reached_devices); empty where only a statvfs there can tell.
  std::string device = {};
  bool operator==(const MountEntry&) const = default;
};

// Pseudo, memory-backed, network and image file systems: never a disk.
bool is_skipped_fs_type(std::string_view fs_type);

// Whether a mount with these fields is left out of the disk list: a skipped
// type, a mount point beginning with /sys, /proc or /run (but not /run/media),
// or an RPC pipe source. The prefixes are tested on text, so /system goes too.
bool is_skipped_mount(std::string_view source, std::string_view mount_point, std::string_view fs_type);

// Equal as paths: the same components, whatever repeated or trailing
// slashes and "." components separate them.
bool same_path(std::string_view a, std::string_view b);

// The disks among mountinfo entries in file order, each with the device its
// point reaches. An entry whose mount point (as a path), source and type
// repeat an earlier kept one adds nothing.
std::vector<MountEntry> disk_mounts(std::span<const MountinfoEntry> mounts);

// disk_mounts of a mountinfo text.
std::vector<MountEntry> parse_mounts(std::string_view mountinfo);

// disk_mounts over the root's /proc/self/mountinfo; empty when it cannot be
// read.
std::vector<MountEntry> read_mounts(const Root& root);

}  // namespace system_info_core::platform
