/*
 * Finds the CPU quota that binds the process and turns it into a whole number of CPUs.
 * /proc/self/cgroup names the group and mountinfo tells where its hierarchy is visible; joined,
 * they give a chain of directories from the group up to the mount point. The quota is read at each
 * level, since a parent's limit also binds its children, and the smallest ratio of quota to period
 * wins. process_cpu_limit does this once and keeps the answer, so a later change of quota does not
 * show there.
 */
#include "platform/cgroup.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/affinity.hpp"
#include "platform/file.hpp"
#include "platform/text.hpp"

namespace system_info_core::platform {

namespace {

// Compares whole entries, so "cpu" is not found in "cpuset,cpuacct".
bool list_holds(std::string_view list, std::string_view item) {
  while (!list.empty()) {
    std::string_view entry = next_field(list, ",");
    if (entry == item) return true;
  }
  return false;
}

// The group paths of /proc/self/cgroup ("hierarchy:controllers:path").
struct GroupPaths {
  std::optional<std::string_view> v1;  // the hierarchy whose controllers hold the one asked for
  std::optional<std::string_view> v2;  // "0::path"
};

// The views returned point into `text`, which must outlive them. The path is all that follows the
// second colon, so colons inside it survive. Both members can be set: asked for "cpu",
// "4:cpu,cpuacct:/a" fills v1 and "0::/b" fills v2. The first match for each stands.
GroupPaths parse_proc_self_cgroup(std::string_view text, std::string_view controller) {
  GroupPaths paths;
  Lines lines(text);
  while (auto line = lines.next()) {
    auto first = line->find(':');
    if (first == std::string_view::npos) continue;
    auto second = line->find(':', first + 1);
    if (second == std::string_view::npos) continue;
    std::string_view id = line->substr(0, first);
    std::string_view controllers = line->substr(first + 1, second - first - 1);
    std::string_view path = line->substr(second + 1);
    if (id == "0" && controllers.empty()) {
      if (!paths.v2) paths.v2 = path;
    } else if (!controller.empty() && list_holds(controllers, controller)) {
      if (!paths.v1) paths.v1 = path;
    }
  }
  return paths;
}

// mountinfo escapes blank, tab, line feed and backslash in paths as \ooo.
std::string unescape_octal(std::string_view text) {
  auto octal = [](char c) { return c >= '0' && c <= '7'; };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Three octal digits must follow, else the backslash is copied as it stands. \040 gives 0*64 +
    // 4*8 + 0 = 32, a blank; \400 would be 256, too large for a byte, and is kept unchanged.
    if (text[i] == '\\' && i + 3 < text.size() && octal(text[i + 1]) && octal(text[i + 2]) && octal(text[i + 3])) {
      int value = (text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0');
      if (value < 256) {
        out.push_back(static_cast<char>(value));
        i += 3;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

struct MountFields {
  std::string_view root;
  std::string_view mount_point;
  std::string_view fs_type;
  std::string_view super_options;
};

// "36 35 98:0 /root /mount rw master:1 - cgroup cgroup rw,cpu": the optional
// fields run up to the lone "-".
std::optional<MountFields> parse_mount_line(std::string_view line) {
  MountFields m;
  next_field(line, " ");
  next_field(line, " ");
  next_field(line, " ");
  m.root = next_field(line, " ");
  m.mount_point = next_field(line, " ");
  next_field(line, " ");
  for (;;) {
    std::string_view field = next_field(line, " ");
    // A line that runs out of fields before the dash is rejected, which also ends the loop.
    if (field.empty()) return std::nullopt;
    if (field == "-") break;
  }
  m.fs_type = next_field(line, " ");
  next_field(line, " ");
  m.super_options = next_field(line, " ");
  if (m.root.empty() || m.mount_point.empty() || m.fs_type.empty()) return std::nullopt;
  return m;
}

bool has_dot_dot(std::string_view path) {
  while (!path.empty()) {
    if (next_field(path, "/") == "..") return true;
  }
  return false;
}

// The group's directory below a mount of its hierarchy, and the mount point
// (the highest group the mount shows); none when the group lies outside the
// mount's root (another cgroup namespace's view).
struct Located {
  std::string dir;
  std::string top;
};

// Replaces the mount's root at the front of the group's path with the mount point. With root /a/b
// mounted at /m, group /a/b/x gives /m/x, while /a/bc is refused because the match must end at a
// slash. Paths holding ".." are refused, since comparing text cannot tell where they lead.
std::optional<Located> directory_under(const CgroupMount& mount, std::string_view group) {
  std::string_view root = mount.root;
  while (root.size() > 1 && root.back() == '/') root.remove_suffix(1);
  if (group.empty() || group.front() != '/' || has_dot_dot(group) || has_dot_dot(root)) return std::nullopt;
  std::string_view rel = group;
  if (root != "/") {
    if (!group.starts_with(root)) return std::nullopt;
    rel = group.substr(root.size());
    if (!rel.empty() && rel.front() != '/') return std::nullopt;
  }
  while (!rel.empty() && rel.back() == '/') rel.remove_suffix(1);
  Located out;
  out.top = mount.mount_point;
  out.dir = out.top;
  // Otherwise a mount point of / and a group of /x would join as //x.
  if (out.dir == "/" && !rel.empty()) out.dir.clear();
  out.dir.append(rel);
  return out;
}

bool at_or_below(std::string_view path, std::string_view mount_point) {
  if (mount_point == "/") return true;
  return path.starts_with(mount_point) && (path.size() == mount_point.size() || path[mount_point.size()] == '/');
}

// The directory, then each parent's up to and with the mount point.
std::vector<std::string> chain_of(Located&& found) {
  std::vector<std::string> dirs;
  std::string dir = std::move(found.dir);
  // The mount point is a prefix of `dir`, so the cuts end exactly there: /m/a/b below /m gives
  // /m/a/b, /m/a, /m.
  while (dir.size() > found.top.size()) {
    auto cut = dir.rfind('/');
    std::string parent = dir.substr(0, cut == 0 ? 1 : cut);
    dirs.push_back(std::move(dir));
    dir = std::move(parent);
  }
  dirs.push_back(std::move(found.top));
  return dirs;
}

std::optional<uint64_t> read_trimmed_u64(const Root& root, const std::string& path) {
  std::string text;
  if (!read_file(root.path(path), text)) return std::nullopt;
  return parse_u64(trim(text));
}

std::atomic<uint32_t> computations{0};

}  // namespace

CgroupMounts::CgroupMounts(std::string_view mountinfo) {
  Lines lines(mountinfo);
  while (auto line = lines.next()) {
    auto mount = parse_mount_line(*line);
    if (!mount) continue;
    std::string point = unescape_octal(mount->mount_point);
    while (point.size() > 1 && point.back() == '/') point.pop_back();
    // A mount at or above a hierarchy's mount point, made after it, covers
    // it: a subtree bound over the hierarchy's usual place, a fresh mount in
    // a cgroup namespace, a tmpfs over /sys/fs/cgroup.
    std::erase_if(mounts_, [&point](const CgroupMount& m) { return at_or_below(m.mount_point, point); });
    const bool v1 = mount->fs_type == "cgroup";
    // Other file systems are skipped only after the erase above, because they too can hide a
    // hierarchy mounted earlier.
    if (!v1 && mount->fs_type != "cgroup2") continue;
    mounts_.push_back(CgroupMount{v1 ? CgroupVersion::v1 : CgroupVersion::v2, unescape_octal(mount->root),
                                  std::move(point), std::string(mount->super_options)});
  }
}

// The v1 hierarchy that holds the controller is tried first, and v2 only when that gives no
// directory. Among suitable mounts the first whose root contains the group is taken. An empty
// controller matches no v1 line and so asks for v2 alone.
std::optional<CgroupChain> CgroupMounts::chain(std::string_view proc_self_cgroup, std::string_view controller) const {
  GroupPaths groups = parse_proc_self_cgroup(proc_self_cgroup, controller);
  auto first = [this](std::string_view group, auto accepts) -> std::optional<Located> {
    for (const CgroupMount& m : mounts_)
      if (accepts(m))
        if (auto found = directory_under(m, group)) return found;
    return std::nullopt;
  };
  if (groups.v1) {
    auto found = first(*groups.v1, [controller](const CgroupMount& m) {
      return m.version == CgroupVersion::v1 && list_holds(m.super_options, controller);
    });
    if (found) return CgroupChain{CgroupVersion::v1, std::string(*groups.v1), chain_of(std::move(*found))};
  }
  if (groups.v2) {
    auto found = first(*groups.v2, [](const CgroupMount& m) { return m.version == CgroupVersion::v2; });
    if (found) return CgroupChain{CgroupVersion::v2, std::string(*groups.v2), chain_of(std::move(*found))};
  }
  return std::nullopt;
}

std::optional<CgroupChain> find_cgroup_chain(std::string_view proc_self_cgroup, std::string_view mountinfo,
                                             std::string_view controller) {
  return CgroupMounts(mountinfo).chain(proc_self_cgroup, controller);
}

std::optional<CgroupDir> find_cpu_cgroup(std::string_view proc_self_cgroup, std::string_view mountinfo) {
  auto chain = find_cgroup_chain(proc_self_cgroup, mountinfo, "cpu");
  if (!chain) return std::nullopt;
  return CgroupDir{chain->version, std::move(chain->dirs.front())};
}

// An unlimited group reads "max 100000"; "max" is not a number, so the result is none, as for a
// line with a field missing.
std::optional<CpuQuota> parse_cpu_max(std::string_view text) {
  Lines lines(text);
  auto line = lines.next();
  if (!line) return std::nullopt;
  std::string_view rest = *line;
  auto quota = parse_u64(next_field(rest, " \t"));
  auto period = parse_u64(next_field(rest, " \t"));
  if (!quota || !period) return std::nullopt;
  return CpuQuota{*quota, *period};
}

std::optional<CpuQuota> read_cpu_quota(const Root& root, const CgroupDir& dir) {
  if (dir.version == CgroupVersion::v2) {
    std::string text;
    if (!read_file(root.path(dir.path + "/cpu.max"), text)) return std::nullopt;
    return parse_cpu_max(text);
  }
  auto quota = read_trimmed_u64(root, dir.path + "/cpu.cfs_quota_us");
  if (!quota) return std::nullopt;
  auto period = read_trimmed_u64(root, dir.path + "/cpu.cfs_period_us");
  if (!period) return std::nullopt;
  return CpuQuota{*quota, *period};
}

// Rounds up, so that part of a CPU counts as a whole one: 150000/100000 is 1.5 and gives 2. A zero
// quota gives none.
std::optional<uint64_t> cpu_limit(const CpuQuota& q) {
  if (q.period == 0) return std::nullopt;
  double cpus = std::ceil(static_cast<double>(q.quota) / static_cast<double>(q.period));
  if (!(cpus >= 1)) return std::nullopt;
  // This is 2^64, which uint64_t cannot hold; UINT64_MAX over a period of 1 rounds to it as a
  // double.
  if (cpus >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<uint64_t>(cpus);
}

// Ratios decide, not bare quotas: 100000/50000 allows 2 CPUs and 150000/100000 only 1.5, so the
// second binds. Levels without a usable quota are passed over, and on a tie the level nearest the
// group stays.
std::optional<BindingQuota> read_binding_cpu_quota(const Root& root, const CgroupChain& chain) {
  std::optional<BindingQuota> least;
  for (std::size_t level = 0; level < chain.dirs.size(); ++level) {
    auto quota = read_cpu_quota(root, CgroupDir{chain.version, chain.dirs[level]});
    if (!quota || quota->period == 0) continue;
    // a/b < c/d as a·d < c·b, exactly.
    using Wide = unsigned __int128;
    if (!least || Wide{quota->quota} * least->quota.period < Wide{least->quota.quota} * quota->period)
      least = BindingQuota{*quota, level};
  }
  return least;
}

// None covers unreadable files, a hierarchy that is not visible and the absence of a quota alike.
// A quota worth 8 CPUs with a cpu_count of 4 gives 4.
std::optional<uint32_t> compute_cpu_limit(const Root& root, uint32_t cpu_count) {
  std::string self_cgroup, mountinfo;
  if (!read_file(root.path("/proc/self/cgroup"), self_cgroup)) return std::nullopt;
  if (!read_file(root.path("/proc/self/mountinfo"), mountinfo)) return std::nullopt;
  auto chain = find_cgroup_chain(self_cgroup, mountinfo, "cpu");
  if (!chain) return std::nullopt;
  auto binding = read_binding_cpu_quota(root, *chain);
  if (!binding) return std::nullopt;
  auto limit = cpu_limit(binding->quota);
  if (!limit) return std::nullopt;
  // The minimum is taken in 64 bits before narrowing, so a huge limit cannot wrap to a small one.
  auto capped = static_cast<uint32_t>(std::min<uint64_t>(*limit, cpu_count));
  if (capped == 0) return std::nullopt;
  return capped;
}

std::optional<uint32_t> process_cpu_limit() {
  // A function-local static is computed once even when threads race to it.
  // std::call_once would bind pthread_once, versioned GLIBC_2.34 on a newer
  // C library and kept in libpthread on an older one.
  static const uint32_t limit = [] {  // 0: no limit
    computations.fetch_add(1, std::memory_order_relaxed);
    // Zero is free to mean no limit because compute_cpu_limit turns a capped result of zero into
    // none.
    return compute_cpu_limit(Root::system(), schedulable_cpu_count()).value_or(0);
  }();
  if (limit == 0) return std::nullopt;
  return limit;
}

uint32_t process_cpu_limit_computations() { return computations.load(std::memory_order_relaxed); }

}  // namespace system_info_core::platform
