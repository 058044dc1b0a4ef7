#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "system_info_core/root.hpp"

namespace system_info_core::platform {

// One line of /proc/<pid>/mountinfo:
// "36 35 98:0 /mnt1 /mnt/a rw,noatime master:1 - ext3 /dev/root rw,errors=continue".
// Root, mount point, type and source have the kernel's escapes decoded; the
// rest is as written. Bytes are raw, not necessarily UTF-8.
struct MountinfoEntry {
  uint64_t id = 0;
  uint64_t parent = 0;
  uint32_t major = 0, minor = 0;
  std::string root;  // the directory of the file system mounted there
  std::string mount_point;
  std::string options;  // the mount's own ("rw,noatime")
  std::string fs_type;
  std::string source;
  std::string super_options;  // the super block's, shared by its mounts
  bool operator==(const MountinfoEntry&) const = default;

  std::string device() const { return std::to_string(major) + ":" + std::to_string(minor); }
  // Read-only as a mount or as a super block.
  bool read_only() const;
};

// The lines of a mountinfo text in file order, which is the order the mounts
// were made in. The kernel separates fields by single blanks and the optional
// fields from the type by " - "; blank, tab, line feed and backslash in a
// field are octal escapes, so nothing else (a carriage return, a vertical tab)
// ends one. A line that does not have every field up to the source is
// skipped.
std::vector<MountinfoEntry> parse_mountinfo(std::string_view text);

// The mountinfo file at `path` under the root (for instance
// "/proc/self/mountinfo", or "/proc/1/mountinfo" for the host's view from a
// container); none when it cannot be read.
std::optional<std::vector<MountinfoEntry>> read_mountinfo(const Root& root, std::string_view path);

// For each entry, the device ("major:minor") of the mount its mount point
// reaches when walked from the root mount as a path lookup would: its own
// where it is visible there, that of a mount stacked on the same point, or
// empty where the point lies inside another mount made over an ancestor (the
// directory may not even exist there, so only a statvfs on that very path
// says what it reaches). Each entry's own device where the table has no
// root mount to walk from (a cut or made-up text), the last at each point
// counting as on top.
std::vector<std::string> reached_devices(std::span<const MountinfoEntry> mounts);

// The kernel writes a backslash, blank, tab and line feed in a mount point as
// \134, \040, \011 and \012. Each escape is decoded once, left to right, so a
// literal backslash followed by digits ("\134040") stays a backslash and
// "040". Any other backslash is kept.
std::string decode_mount_escapes(std::string_view text);

// Components joined by single slashes after an optional root: "/mnt//a/./"
// is "/mnt/a". A leading "." of a relative path stays, as it names a start.
std::string canonical_path(std::string_view path);

}  // namespace system_info_core::platform
