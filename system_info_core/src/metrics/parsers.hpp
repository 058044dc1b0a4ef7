#pragma once

// Text to figures for the metric families. Each parser takes a file's text
// and skips what it cannot read instead of failing the whole file.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/proc_mountinfo.hpp"

namespace system_info_core::metrics {

// One "cpuN" line of /proc/stat (the aggregate "cpu" line is not one), in
// clock ticks: user nice system idle iowait irq softirq steal guest
// guest_nice, missing fields 0.
struct CpuLine {
  std::string cpu;  // "N"
  std::array<uint64_t, 10> ticks{};
};

// The scalars of /proc/stat; each none where the kernel left it out.
struct StatScalars {
  std::optional<uint64_t> boot_time, context_switches, forks, interrupts, procs_running, procs_blocked;
};

struct ProcStat {
  std::vector<CpuLine> cpus;
  StatScalars scalars;
};
ProcStat parse_proc_stat(std::string_view text);

// One /proc/meminfo line: the key with "(x)" turned into "_x" as
// node_exporter names it, the number, and whether it is in kB.
struct MeminfoField {
  std::string name;
  uint64_t value = 0;
  bool kib = false;
};
std::vector<MeminfoField> parse_meminfo_fields(std::string_view text);

// One /proc/diskstats line: major, minor, name and the counters that follow
// (11 on old kernels, 15 from 4.18, 17 from 5.5).
struct DiskLine {
  uint32_t major = 0, minor = 0;
  std::string name;
  std::vector<uint64_t> fields;
};
std::vector<DiskLine> parse_diskstats(std::string_view text);

// Devices node_exporter leaves out by default: partitions of
// ram/loop/fd/hd/sd/vd/xvd/nvme devices and the ram, loop and fd devices.
bool is_excluded_disk(std::string_view name);

// One /proc/net/dev line: the name and its 16 counters (8 receive, 8 transmit).
struct NetLine {
  std::string name;
  std::array<uint64_t, 16> fields{};
};
std::vector<NetLine> parse_net_dev(std::string_view text);

// The three load averages of /proc/loadavg as the kernel printed them.
std::optional<std::array<std::string, 3>> parse_loadavg(std::string_view text);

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

// node_exporter's default exclusions: mount points under /dev, /proc, /sys,
// the contents of /run/credentials, /var/lib/docker and
// /var/lib/containers/storage; pseudo and image file-system types.
bool is_excluded_mount_point(std::string_view mount_point);
bool is_excluded_fs_type(std::string_view fs_type);

// One entry per mount point, the last mounted (the one a path resolves to)
// in place of the first, with the exclusions applied.
std::vector<MountInfo> exported_mounts(std::vector<MountInfo> mounts);

// os-release's KEY=value lines with shell quoting undone; later keys win.
std::map<std::string, std::string> parse_os_release(std::string_view text);

// The leading "major[.minor]" of VERSION_ID as a number's text, "0" without.
std::string os_version_number(std::string_view version_id);

// A udev database record's "E:KEY=value" properties.
std::map<std::string, std::string> parse_udev_properties(std::string_view text);

// A sysfs number file ("2904000\n").
std::optional<uint64_t> parse_sysfs_u64(std::string_view text);

}  // namespace system_info_core::metrics
