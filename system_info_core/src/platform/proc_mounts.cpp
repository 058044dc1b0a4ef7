/*
 * Reduces the mount table to the entries that count as disks. disk_mounts first resolves devices
 * over the full table, so that devices[i] matches mounts[i], then drops what is_skipped_mount
 * names and repeats of entries already kept. parse_mounts and read_mounts differ only in where the
 * table comes from.
 */
#include "platform/proc_mounts.hpp"

#include <array>
#include <set>
#include <tuple>

namespace system_info_core::platform {

bool is_skipped_fs_type(std::string_view fs_type) {
  static constexpr std::array<std::string_view, 18> kSkipped{
      "nfs",    "nfs4",   "cifs",   "proc",   "sysfs",   "tmpfs",    "rootfs",   "cgroup",    "cgroup2",
      "pstore", "devpts", "mqueue", "autofs", "iso9660", "devtmpfs", "squashfs", "hugetlbfs", "rpc_pipefs"};
  for (auto t : kSkipped)
    if (t == fs_type) return true;
  return false;
}

bool is_skipped_mount(std::string_view source, std::string_view mount_point, std::string_view fs_type) {
  if (is_skipped_fs_type(fs_type)) return true;
  if (mount_point.starts_with("/sys") || mount_point.starts_with("/proc")) return true;
  // /run/media/disk stays, /run/user goes, and so does /runner, as this is a text prefix.
  if (mount_point.starts_with("/run") && !mount_point.starts_with("/run/media")) return true;
  return source.starts_with("sunrpc");
}

bool same_path(std::string_view a, std::string_view b) { return canonical_path(a) == canonical_path(b); }

std::vector<MountEntry> disk_mounts(std::span<const MountinfoEntry> mounts) {
  // Over the whole table: a point's reach depends on the mounts left out too.
  const auto devices = reached_devices(mounts);
  std::vector<MountEntry> out;
  // Only the canonical path is an owned string, as it is a temporary; source and type are views
  // into `mounts`, which outlives the set.
  std::set<std::tuple<std::string, std::string_view, std::string_view>> seen;
  for (std::size_t i = 0; i < mounts.size(); ++i) {
    const MountinfoEntry& m = mounts[i];
    if (is_skipped_mount(m.source, m.mount_point, m.fs_type)) continue;
    if (!seen.emplace(canonical_path(m.mount_point), m.source, m.fs_type).second) continue;
    out.push_back({m.source, m.mount_point, m.fs_type, devices[i]});
  }
  return out;
}

std::vector<MountEntry> parse_mounts(std::string_view mountinfo) { return disk_mounts(parse_mountinfo(mountinfo)); }

std::vector<MountEntry> read_mounts(const Root& root) {
  const auto mounts = read_mountinfo(root, "/proc/self/mountinfo");
  // An unreadable table and one without disks give the same empty list.
  return mounts ? disk_mounts(*mounts) : std::vector<MountEntry>{};
}

}  // namespace system_info_core::platform
