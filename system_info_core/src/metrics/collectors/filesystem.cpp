// node_exporter's filesystem collector: statvfs of every mount point left
// after the exclusions, started before the other collectors read their files.

#include "metrics/collectors/filesystem.hpp"

#include <memory>
#include <optional>
#include <unordered_map>

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"
#include "platform/proc_mountinfo.hpp"
#include "platform/proc_mounts.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

std::vector<MountInfo> mount_infos(std::span<const platform::MountinfoEntry> entries) {
  // Reached over the whole table, before the exclusions: a point's reach
  // depends on every mount above it.
  const auto reached = platform::reached_devices(entries);
  std::vector<MountInfo> out;
  out.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    out.push_back({e.major, e.minor, e.mount_point, e.fs_type, e.source, e.read_only(), reached[i]});
  }
  return out;
}

std::vector<MountInfo> parse_mountinfo(std::string_view text) { return mount_infos(platform::parse_mountinfo(text)); }

bool is_excluded_mount_point(std::string_view p) {
  for (std::string_view whole : {"/dev", "/proc", "/sys"}) {
    if (p.starts_with(whole) && (p.size() == whole.size() || p[whole.size()] == '/')) return true;
  }
  // "<dir>/.+($|/)": something below the directory; "." stops at a line feed.
  for (std::string_view dir : {"/run/credentials/", "/var/lib/docker/", "/var/lib/containers/storage/"}) {
    if (!p.starts_with(dir)) continue;
    const std::string_view rest = p.substr(dir.size());
    const std::size_t nl = rest.find('\n');
    const std::string_view head = rest.substr(0, nl);
    if (head.empty()) continue;
    if (nl == std::string_view::npos || head.find('/', 1) != std::string_view::npos) return true;
  }
  return false;
}

bool is_excluded_fs_type(std::string_view t) {
  static constexpr std::string_view kTypes[] = {
      "autofs",   "binfmt_misc", "bpf",        "cgroup",     "cgroup2",   "configfs", "debugfs", "devpts",
      "devtmpfs", "fusectl",     "hugetlbfs",  "iso9660",    "mqueue",    "nsfs",     "overlay", "proc",
      "procfs",   "pstore",      "rpc_pipefs", "securityfs", "selinuxfs", "squashfs", "sysfs",   "tracefs"};
  for (std::string_view k : kTypes)
    if (t == k) return true;
  return false;
}

std::vector<MountInfo> exported_mounts(std::vector<MountInfo> mounts, const Pattern& mount_points_exclude,
                                       const Pattern& fs_types_exclude) {
  std::unordered_map<std::string, std::size_t> slot;
  std::vector<MountInfo> out;
  for (auto& m : mounts) {
    if (mount_points_exclude.matches(m.mount_point) || fs_types_exclude.matches(m.fs_type)) continue;
    auto [it, fresh] = slot.try_emplace(m.mount_point, out.size());
    if (fresh)
      out.push_back(std::move(m));
    else
      out[it->second] = std::move(m);
  }
  return out;
}

std::vector<MountInfo> exported_mounts(std::vector<MountInfo> mounts) {
  return exported_mounts(std::move(mounts),
                         Pattern(kDefaultMountPointsExclude, kDefaultMountPointsExclude, is_excluded_mount_point),
                         Pattern(kDefaultFsTypesExclude, kDefaultFsTypesExclude, is_excluded_fs_type));
}

namespace {

using platform::FsBlocks;

void filesystem_families(Families& out, const std::vector<MountInfo>& mounts,
                         const std::vector<std::optional<FsBlocks>>& blocks) {
  const std::vector<std::string> names = {"device", "fstype", "mountpoint"};
  auto& avail = add_family(out, "node_filesystem_avail_bytes", "Filesystem space available to non-root users in bytes.",
                           Type::gauge, names);
  auto& error =
      add_family(out, "node_filesystem_device_error",
                 "Whether an error occurred while getting statistics for the given device.", Type::gauge, names);
  auto& files = add_family(out, "node_filesystem_files", "Filesystem total file nodes.", Type::gauge, names);
  auto& files_free =
      add_family(out, "node_filesystem_files_free", "Filesystem total free file nodes.", Type::gauge, names);
  auto& free = add_family(out, "node_filesystem_free_bytes", "Filesystem free space in bytes.", Type::gauge, names);
  auto& readonly = add_family(out, "node_filesystem_readonly", "Filesystem read-only status.", Type::gauge, names);
  auto& size = add_family(out, "node_filesystem_size_bytes", "Filesystem size in bytes.", Type::gauge, names);
  for (std::size_t i = 0; i < mounts.size(); ++i) {
    const auto& m = mounts[i];
    std::vector<std::string> labels = {m.source, m.fs_type, m.mount_point};
    const auto& b = i < blocks.size() ? blocks[i] : std::nullopt;
    add_sample(error, labels, b ? "0" : "1");
    if (!b) continue;
    // The counts are in fragments; a file system that leaves f_frsize 0 means its block.
    const uint64_t unit = b->fragment_size != 0 ? b->fragment_size : b->block_size;
    add_sample(avail, labels, product(b->available, unit));
    add_sample(files, labels, decimal(b->files));
    add_sample(files_free, labels, decimal(b->files_free));
    add_sample(free, labels, product(b->free, unit));
    add_sample(readonly, labels, m.read_only ? "1" : "0");
    add_sample(size, std::move(labels), product(b->blocks, unit));
  }
}

// The exported mounts and their statvfs targets, keyed by device like the
// disk report's, so a dead file system holds one thread for both and a
// scrape after a report does not wait for it again.
struct MountTargets {
  std::vector<MountInfo> mounts;
  std::vector<platform::StatvfsTarget> targets;
};

}  // namespace

std::string strip_rootfs(std::string_view mount_point, std::string_view rootfs) {
  while (!rootfs.empty() && rootfs.back() == '/') rootfs.remove_suffix(1);
  if (rootfs.empty() || !mount_point.starts_with(rootfs)) return std::string(mount_point);
  const std::string_view rest = mount_point.substr(rootfs.size());
  if (rest.empty()) return "/";
  if (rest.front() != '/') return std::string(mount_point);
  return std::string(rest);
}

std::vector<std::string_view> mount_table_paths(bool foreign_rootfs) {
  if (foreign_rootfs) return {"/proc/1/mountinfo", "/proc/self/mountinfo"};
  return {"/proc/self/mountinfo"};
}

FinishFunction start_filesystem(Scrape& scrape) {
  // node_exporter 1.5.0 takes an empty exclusion as "the default".
  auto option = [&](std::string_view flag, std::string_view fallback) {
    const std::string_view v = scrape.option(flag);
    return v.empty() ? fallback : v;
  };
  const Pattern points(option("filesystem.mount-points-exclude", kDefaultMountPointsExclude),
                       kDefaultMountPointsExclude, is_excluded_mount_point);
  const Pattern types(option("filesystem.fs-types-exclude", kDefaultFsTypesExclude), kDefaultFsTypesExclude,
                      is_excluded_fs_type);
  for (const Pattern* p : {&points, &types}) {
    if (!p->error().empty()) {
      scrape.fail(p->error());
      return [](Families&) {};
    }
  }
  const std::string& rootfs = scrape.root().rootfs();
  const auto tables = mount_table_paths(!rootfs.empty());
  std::optional<std::string> table;
  for (std::size_t i = 0; i < tables.size() && !table && !scrape.failed(); ++i)
    table = i + 1 < tables.size() ? scrape.read(tables[i]) : scrape.read_required(tables[i]);
  auto parsed = parse_mountinfo(table.value_or(std::string()));
  // The exclusions and the labels see the host's names; statvfs goes to
  // the same point under rootfs, as node_exporter joins them.
  for (auto& m : parsed) m.mount_point = strip_rootfs(m.mount_point, rootfs);
  auto mounts = std::make_shared<MountTargets>();
  mounts->mounts = exported_mounts(std::move(parsed), points, types);
  mounts->targets.reserve(mounts->mounts.size());
  for (const auto& m : mounts->mounts)
    mounts->targets.push_back(platform::mount_target(m.reached, scrape.root().rootfs_path(m.mount_point)));
  // statvfs hands over to other threads and back: started first, its
  // workers run while the other collectors read their files.
  std::function<StatvfsFigures()> figures;
  if (!mounts->targets.empty()) figures = scrape.statvfs_start()(mounts->targets);
  return [mounts, figures = std::move(figures)](Families& out) {
    filesystem_families(out, mounts->mounts, figures ? figures() : StatvfsFigures());
  };
}

}  // namespace system_info_core::metrics
