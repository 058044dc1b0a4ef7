/*
 * Assembles the container record from control group files, treating each controller separately
 * because on a mixed system they can live in different hierarchies. The process's cgroup and mount
 * tables give one chain of directories per controller, own group first and ancestors after it.
 * Limits are sought along the whole chain, while usage comes from its front. An unreadable file or
 * missing key travels as an empty optional through the helpers into the record, and a section left
 * with no figure is dropped. The quota step must run before the usage step, which may reuse the
 * cpu.stat text it read.
 */
#include "system_info_core/container.hpp"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "platform/cgroup.hpp"
#include "platform/cgroup_files.hpp"
#include "platform/file.hpp"
#include "platform/text.hpp"
#include "system_info_core/system_info.hpp"

namespace system_info_core {

namespace {

using platform::CgroupChain;
using platform::CgroupVersion;

// One group directory's files.
class Group {
 public:
  // Keeps references only, so both the root and the directory string must outlive the group;
  // callers pass elements of a chain or a CpuStat's dir.
  Group(const Root& root, const std::string& dir) : root_(root), dir_(dir) {}

  std::optional<std::string> text(std::string_view file) const {
    std::string path = dir_;
    path += '/';
    path += file;
    std::string out;
    if (!platform::read_file(root_.path(path), out)) return std::nullopt;
    return out;
  }
  std::optional<uint64_t> number(std::string_view file) const {
    auto t = text(file);
    return t ? platform::parse_single_u64(*t) : std::nullopt;
  }
  std::optional<uint64_t> limit(std::string_view file) const {
    auto t = text(file);
    return t ? platform::parse_limit(*t) : std::nullopt;
  }

 private:
  const Root& root_;
  const std::string& dir_;
};

std::optional<uint64_t> keyed(const std::optional<std::string>& text, std::string_view key) {
  return text ? platform::keyed_u64(*text, key) : std::nullopt;
}

// Several keys of one file in one pass; all none without the file.
template <std::size_t N>
std::array<std::optional<uint64_t>, N> keyed(const std::optional<std::string>& text,
                                             const std::array<std::string_view, N>& keys) {
  std::array<std::optional<uint64_t>, N> out;
  if (text) platform::keyed_u64s(*text, keys, out);
  return out;
}

// Converts units while keeping none as none; a product too large for 64 bits saturates instead of
// wrapping to a small figure.
std::optional<uint64_t> times(std::optional<uint64_t> v, uint64_t factor) {
  if (!v) return std::nullopt;
  return platform::sat_mul(*v, factor);
}

// The smallest limit on the chain and the level holding it.
struct Least {
  std::optional<uint64_t> value;
  std::size_t level = 0;
  // The strict comparison leaves a tie with the level offered first, the one nearest the process.
  // Limits of 512, 256 and 256 MiB at levels 0, 1 and 2 give 256 MiB at level 1. A level without a
  // limit offers none and changes nothing.
  void offer(std::optional<uint64_t> v, std::size_t at) {
    if (v && (!value || *v < *value)) {
      value = v;
      level = at;
    }
  }
};

template <class Read>
Least least_on(const Root& root, const CgroupChain& chain, Read read) {
  Least least;
  for (std::size_t level = 0; level < chain.dirs.size(); ++level)
    least.offer(read(Group(root, chain.dirs[level])), level);
  return least;
}

bool empty(const ContainerCpu& c) { return c == ContainerCpu{}; }
bool empty(const ContainerMemory& m) { return m == ContainerMemory{}; }
bool empty(const ContainerPids& p) { return p == ContainerPids{}; }
bool empty(const ContainerPressure& p) { return p == ContainerPressure{}; }

// Turns a section whose fields are all none into none itself. A figure of 0 still counts as a
// reading, so an idle group keeps its section.
template <class T>
std::optional<std::remove_cvref_t<T>> unless_empty(T&& value) {
  if (empty(value)) return std::nullopt;
  return std::forward<T>(value);
}

// A v2 group keeps usage and throttling in one cpu.stat: read once for both.
struct CpuStat {
  // The directory the text came from; read_usage compares it with its own group before reusing the
  // text.
  std::string dir;
  std::optional<std::string> text;
};

void read_quota_and_throttling(const Root& root, const CgroupChain& chain, ContainerCpu& cpu, CpuStat& stat) {
  auto binding = platform::read_binding_cpu_quota(root, chain);
  // Without a quota on the path, level 0 stands, so the throttling counters come from the
  // process's own group and the quota fields stay none.
  std::size_t level = 0;
  if (binding) {
    level = binding->level;
    cpu.quota_micros = binding->quota.quota;
    cpu.period_micros = binding->quota.period;
    // A quota of 150000 over a period of 100000 gives 1.5 CPUs.
    cpu.limit = static_cast<double>(binding->quota.quota) / static_cast<double>(binding->quota.period);
  }
  const bool v1 = chain.version == CgroupVersion::v1;
  stat.dir = chain.dirs[level];
  stat.text = Group(root, stat.dir).text("cpu.stat");
  const auto [periods, throttled, time] =
      keyed(stat.text,
            std::array<std::string_view, 3>{"nr_periods", "nr_throttled", v1 ? "throttled_time" : "throttled_usec"});
  cpu.periods = periods;
  cpu.throttled_periods = throttled;
  // v1 already counts throttled time in nanoseconds, while v2 gives microseconds and needs the
  // factor.
  cpu.throttled_nanos = v1 ? time : times(time, 1000);
}

void read_usage(const Root& root, const CgroupChain& chain, long hz, const CpuStat& read, ContainerCpu& cpu) {
  Group group(root, chain.dirs.front());
  if (chain.version == CgroupVersion::v2) {
    // The shared text fits only when the quota was read at this same group. If an ancestor's quota
    // binds, its cpu.stat covers the ancestor's whole subtree, so the own file is read instead.
    const auto text = read.text && read.dir == chain.dirs.front() ? read.text : group.text("cpu.stat");
    const auto [usage, user, system] =
        keyed(text, std::array<std::string_view, 3>{"usage_usec", "user_usec", "system_usec"});
    cpu.usage_nanos = times(usage, 1000);
    cpu.user_nanos = times(user, 1000);
    cpu.system_nanos = times(system, 1000);
    return;
  }
  cpu.usage_nanos = group.number("cpuacct.usage");
  cpu.user_nanos = group.number("cpuacct.usage_user");
  cpu.system_nanos = group.number("cpuacct.usage_sys");
  // Fills just the figures still missing, so a precise value read above is never replaced by a
  // tick count. The check on hz also keeps a zero or a failed sysconf (-1) out of the division
  // below.
  if ((!cpu.user_nanos || !cpu.system_nanos) && hz > 0) {
    // Older kernels give user and system time only in clock ticks.
    auto stat = group.text("cpuacct.stat");
    // At 100 ticks per second a tick is 10,000,000 ns, so 250 ticks become 2.5 seconds.
    auto per_tick = static_cast<uint64_t>(1000000000 / hz);
    if (!cpu.user_nanos) cpu.user_nanos = times(keyed(stat, "user"), per_tick);
    if (!cpu.system_nanos) cpu.system_nanos = times(keyed(stat, "system"), per_tick);
  }
}

std::optional<uint32_t> read_cpuset(const Root& root, const CgroupChain& chain) {
  // The effective list already leaves out what an ancestor forbids; a v2
  // group without the controller has none and runs on its parent's.
  static constexpr std::string_view kV2[] = {"cpuset.cpus.effective"};
  static constexpr std::string_view kV1[] = {"cpuset.effective_cpus", "cpuset.cpus"};
  const auto files = chain.version == CgroupVersion::v2 ? std::span<const std::string_view>(kV2)
                                                        : std::span<const std::string_view>(kV1);
  // Walks from the own group upwards and stops at the first list that parses; an unreadable or
  // unparsable file just passes the search on to the next name, then to the parent.
  for (const std::string& dir : chain.dirs) {
    Group group(root, dir);
    for (std::string_view file : files)
      if (auto t = group.text(file))
        if (auto n = platform::count_cpu_list(*t)) return n;
  }
  return std::nullopt;
}

ContainerMemory read_memory(const Root& root, const CgroupChain& chain) {
  ContainerMemory m;
  Group own(root, chain.dirs.front());
  const bool v1 = chain.version == CgroupVersion::v1;
  Least limit =
      least_on(root, chain, [v1](const Group& g) { return g.limit(v1 ? "memory.limit_in_bytes" : "memory.max"); });
  // The names on the left follow the order of the keys in both arrays, so a key added or moved
  // must change in all three places. The v1 total_ keys include descendant groups, as the v2
  // figures do.
  const auto [rss, cache, inactive, swap, hierarchical] = keyed(
      own.text("memory.stat"), v1 ? std::array<std::string_view, 5>{"total_rss", "total_cache", "total_inactive_file",
                                                                    "total_swap", "hierarchical_memory_limit"}
                                  : std::array<std::string_view, 5>{"anon", "file", "inactive_file", "", ""});
  if (hierarchical) {
    // Counts the limits of ancestors a namespace or bind hides, too; the
    // group holding such a limit cannot be read, so its refusals cannot be counted.
    auto hidden = platform::as_limit(*hierarchical);
    // Level 0 stands in for the hidden group's unknown level, so the failure count below comes
    // from the own group. On a tie the visible limit stays, and with it its real level.
    if (hidden && (!limit.value || *hidden < *limit.value)) limit = Least{hidden, 0};
  }
  m.limit = limit.value;
  m.usage = own.number(v1 ? "memory.usage_in_bytes" : "memory.current");
  m.rss = rss;
  m.cache = cache;
  // The two figures come from separate reads and can disagree, so the subtraction stops at 0
  // instead of wrapping. Without either one the working set stays none.
  if (inactive && m.usage) m.working_set = platform::sat_sub(*m.usage, *inactive);
  m.swap = v1 ? swap : own.number("memory.swap.current");
  m.peak = own.number(v1 ? "memory.max_usage_in_bytes" : "memory.peak");
  // The kernel counts a refused charge at the group whose limit refused it.
  const std::size_t binding = limit.value ? limit.level : 0;
  if (v1) {
    m.failcnt = Group(root, chain.dirs[binding]).number("memory.failcnt");
    m.oom_kills = keyed(own.text("memory.oom_control"), "oom_kill");
  } else {
    const auto [max, oom_kill] = keyed(own.text("memory.events"), std::array<std::string_view, 2>{"max", "oom_kill"});
    // The own group's events are already parsed, so a second file is read only when an ancestor's
    // limit binds. OOM kills stay the own group's in either case.
    m.failcnt = binding == 0 ? max : keyed(Group(root, chain.dirs[binding]).text("memory.events"), "max");
    m.oom_kills = oom_kill;
  }
  return m;
}

std::optional<ContainerPsi> read_psi(const Group& group, std::string_view file) {
  auto text = group.text(file);
  if (!text) return std::nullopt;
  auto psi = platform::parse_pressure(*text);
  // The some line is required because its averages are plain fields with no way to say they are
  // missing; the full line may be absent.
  if (!psi.some) return std::nullopt;
  ContainerPsi out{psi.some->total_micros, std::nullopt, psi.some->avg10, psi.some->avg60, psi.some->avg300};
  if (psi.full) out.full_micros = psi.full->total_micros;
  return out;
}

}  // namespace

std::optional<ContainerInfo> read_container_info(const Root& root, long ticks_per_second) {
  std::string self_cgroup, mountinfo;
  if (!platform::read_file(root.path("/proc/self/cgroup"), self_cgroup)) return std::nullopt;
  if (!platform::read_file(root.path("/proc/self/mountinfo"), mountinfo)) return std::nullopt;
  const platform::CgroupMounts mounts(mountinfo);
  auto chain = [&](std::string_view controller) { return mounts.chain(self_cgroup, controller); };
  const auto cpu_chain = chain("cpu");
  const auto cpuacct_chain = chain("cpuacct");
  const auto cpuset_chain = chain("cpuset");
  const auto memory_chain = chain("memory");
  const auto pids_chain = chain("pids");
  const auto unified = chain("");

  // Points at one of the chains above without copying it. The order decides path and version: with
  // memory on v1 beside a unified hierarchy, the record says version 1, though other sections may
  // still come from v2. The last three serve systems where only those controllers are found.
  const std::optional<CgroupChain>* named = nullptr;
  for (const auto* c : {&memory_chain, &cpu_chain, &unified, &cpuacct_chain, &cpuset_chain, &pids_chain})
    if (c->has_value()) {
      named = c;
      break;
    }
  if (!named) return std::nullopt;

  ContainerInfo info;
  info.cgroup_version = (*named)->version == CgroupVersion::v1 ? 1 : 2;
  info.path = (*named)->group;

  ContainerCpu cpu;
  CpuStat stat;
  if (cpu_chain) read_quota_and_throttling(root, *cpu_chain, cpu, stat);
  // A v1 cpu.stat holds no usage, so only a v2 one is shared.
  if (cpu_chain && cpu_chain->version != CgroupVersion::v2) stat.text.reset();
  if (cpuacct_chain) read_usage(root, *cpuacct_chain, ticks_per_second, stat, cpu);
  if (cpuset_chain) cpu.cpuset_cpus = read_cpuset(root, *cpuset_chain);
  info.cpu = unless_empty(cpu);

  if (memory_chain) info.memory = unless_empty(read_memory(root, *memory_chain));

  if (pids_chain) {
    ContainerPids pids;
    pids.current = Group(root, pids_chain->dirs.front()).number("pids.current");
    // Only the value is kept, as no pids counter depends on which level binds. The file names are
    // the same in v1 and v2, so no version test is needed.
    pids.limit = least_on(root, *pids_chain, [](const Group& g) { return g.limit("pids.max"); }).value;
    info.pids = unless_empty(pids);
  }

  // The kernel gives per-group pressure files only in the v2 hierarchy, so this section ignores
  // the controllers' own chains.
  if (unified) {
    Group group(root, unified->dirs.front());
    ContainerPressure pressure{read_psi(group, "cpu.pressure"), read_psi(group, "memory.pressure"),
                               read_psi(group, "io.pressure")};
    info.pressure = unless_empty(pressure);
  }

  // A group was found, but a record holding only its path and version would carry no figures, so
  // it counts as none.
  if (!info.cpu && !info.memory && !info.pids && !info.pressure) return std::nullopt;
  return info;
}

std::optional<ContainerInfo> SystemInfo::container() {
  return read_container_info(Root::system(), sysconf(_SC_CLK_TCK));
}

}  // namespace system_info_core
