#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "system_info_core/root.hpp"

namespace system_info_core::platform {

// One file system from /proc/mounts, as raw bytes (not necessarily UTF-8).
struct MountEntry {
  std::string source;       // first field, as the kernel wrote it
  std::string mount_point;  // second field with the kernel's octal escapes decoded
  std::string fs_type;
  // "major:minor" of the file system on top at the mount point, from
  // mountinfo; empty where that was not known.
  std::string device = {};
  bool operator==(const MountEntry&) const = default;
};

// The kernel writes a backslash, blank, tab and line feed in a mount point as
// \134, \040, \011 and \012. Each escape is decoded once, left to right, so a
// literal backslash followed by digits ("\134040") stays a backslash and
// "040". Any other backslash is kept.
std::string decode_mount_escapes(std::string_view text);

// Pseudo, memory-backed, network and image file systems: never a disk.
bool is_skipped_fs_type(std::string_view fs_type);

// Whether a mount with these fields is left out of the disk list: a skipped
// type, a mount point beginning with /sys, /proc or /run (but not /run/media),
// or an RPC pipe source. The prefixes are tested on text, so /system goes too.
bool is_skipped_mount(std::string_view source, std::string_view mount_point, std::string_view fs_type);

// Equal as paths: the same components, whatever repeated or trailing
// slashes and "." components separate them.
bool same_path(std::string_view a, std::string_view b);

// The disks of a /proc/mounts text in file order. A line whose mount point
// (as a path), source and type repeat an earlier kept line adds nothing; a
// line with fewer than three fields is ignored.
std::vector<MountEntry> parse_mounts(std::string_view text);

// The device ("major:minor") behind each mount point of a mountinfo text,
// by mount point as a path: that of the point's last line, the mount on top,
// which is the one a path there reaches. Lines with too few fields are
// ignored.
std::unordered_map<std::string, std::string> parse_mount_devices(std::string_view mountinfo);

// parse_mounts over the root's /proc/mounts, each with its device from the
// root's /proc/self/mountinfo where that can be read; empty when
// /proc/mounts cannot be read.
std::vector<MountEntry> read_mounts(const Root& root);

}  // namespace system_info_core::platform
