// node_exporter's cpu collector: seconds per CPU and mode from /proc/stat,
// thermal throttles and isolated CPUs from sysfs, and with cpu.info (off by
// default, as in node_exporter 1.5.0) /proc/cpuinfo as info series.

#include <algorithm>
#include <map>
#include <utility>

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"
#include "metrics/pattern.hpp"
#include "platform/proc_cpuinfo.hpp"
#include "platform/proc_stat.hpp"
#include "platform/sys_cpu_list.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

namespace {

// Writes one sample for each CPU and mode, dividing the kernel's tick counts by the tick rate.
void seconds_families(Scrape& scrape, Families& out) {
  // The order is that of the columns in a /proc/stat CPU line, since the index into this array is
  // also the index into `ticks`.
  static constexpr const char* kModes[] = {"user", "nice", "system", "idle", "iowait", "irq", "softirq", "steal"};
  const auto text = scrape.read_required("/proc/stat");
  if (!text) return;
  const platform::ProcStat stat = platform::parse_proc_stat(*text);
  auto& seconds =
      add_family(out, "node_cpu_seconds_total", "Seconds the CPUs spent in each mode.", Type::counter, {"cpu", "mode"});
  // Guest time has its own family because Linux already includes it in user and nice; as further
  // modes of the first family it would be counted twice in a sum.
  auto& guest = add_family(out, "node_cpu_guest_seconds_total", "Seconds the CPUs spent in guests (VMs) for each mode.",
                           Type::counter, {"cpu", "mode"});
  // At 100 ticks per second, 250 ticks stand for 2.5 seconds.
  const auto per_second = static_cast<uint64_t>(scrape.ticks_per_second());
  for (const platform::CpuLine& c : stat.cpus) {
    for (std::size_t i = 0; i < 8; ++i) add_sample(seconds, {c.cpu, kModes[i]}, quotient(c.ticks[i], per_second));
    // The last two columns are guest (8) and guest_nice (9), so "nice" takes index 9 and "user"
    // index 8.
    add_sample(guest, {c.cpu, "nice"}, quotient(c.ticks[9], per_second));
    add_sample(guest, {c.cpu, "user"}, quotient(c.ticks[8], per_second));
  }
}

// Writes one info series per processor block, then, for each include pattern that is set, one
// series per matching word of the first block's flags or bugs.
void info_families(Scrape& scrape, Families& out, const Pattern& flags, const Pattern& bugs) {
  const auto text = scrape.read_required("/proc/cpuinfo");
  if (!text) return;
  const auto blocks = platform::parse_cpuinfo_blocks(*text);
  auto& info = add_family(
      out, "node_cpu_info", "CPU information from /proc/cpuinfo.", Type::gauge,
      {"package", "core", "cpu", "vendor", "family", "model", "model_name", "microcode", "stepping", "cachesize"});
  for (const auto& b : blocks) {
    // The processor number as a number's text, as node_exporter prints it.
    const std::string cpu = std::to_string(platform::leading_digits_u64(platform::trim(b.get("processor"))));
    // The values must follow the order of the label names above, as they are matched by position.
    add_sample(info,
               {std::string(b.get("physical id")), std::string(b.get("core id")), cpu, std::string(b.get("vendor_id")),
                std::string(b.get("cpu family")), std::string(b.get("model")), std::string(b.get("model name")),
                std::string(b.get("microcode")), std::string(b.get("stepping")), std::string(b.get("cache size"))},
               "1");
  }
  // The loop below calls blocks.front(), which needs at least one block.
  if (blocks.empty()) return;
  struct Field {
    // Refers to the Pattern held by collect_cpu, which outlives this table.
    const Pattern& include;
    const char* key;
    const char* name;
    const char* help;
    const char* label;
  } fields[] = {
      {flags, "flags", "node_cpu_flag_info",
       "The `flags` field of CPU information from /proc/cpuinfo taken from the first core.", "flag"},
      {bugs, "bugs", "node_cpu_bug_info",
       "The `bugs` field of CPU information from /proc/cpuinfo taken from the first core.", "bug"},
  };
  for (const auto& f : fields) {
    // An include that is not set adds no family, so turning on one of the two does not bring the
    // other's header along.
    if (f.include.empty()) continue;
    auto& family = add_family(out, f.name, f.help, Type::gauge, {f.label});
    // next_field takes one word off the front of `rest` each time: "fpu vme sse" gives "fpu",
    // "vme", "sse", then an empty view that ends the loop.
    std::string_view rest = blocks.front().get(f.key);
    for (std::string_view v = platform::next_field(rest, " \t"); !v.empty(); v = platform::next_field(rest, " \t"))
      if (f.include.matches(v)) add_sample(family, {std::string(v)}, "1");
  }
}

// Counts each package's and each core's throttles once, from the first CPU
// of it that has the file; a CPU without its topology is left out.
void throttle_families(Scrape& scrape, Families& out) {
  // Throttle count by package id; the ordered maps also give the samples a stable numeric order.
  std::map<uint64_t, uint64_t> packages;
  // Nested by package because core ids are unique only within a package: core 0 of package 0 and
  // core 0 of package 1 are different cores.
  std::map<uint64_t, std::map<uint64_t, uint64_t>> cores;
  std::vector<std::string> names;
  // The digit after "cpu" keeps out sibling directories such as cpufreq and cpuidle.
  for (const auto& name : scrape.list("/sys/devices/system/cpu").value_or(std::vector<std::string>()))
    if (name.size() > 3 && name.starts_with("cpu") && name[3] >= '0' && name[3] <= '9') names.push_back(name);
  // Sorted as text, so cpu10 comes before cpu2. The order only settles which sibling CPU supplies
  // a shared count, and sorting makes that choice the same on each scrape.
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    const std::string base = "/sys/devices/system/cpu/" + name;
    // Without the counters (virtual machines, most CPUs not Intel's) the
    // CPU adds nothing: one stat instead of four opens.
    if (!scrape.exists(base + "/thermal_throttle")) continue;
    const auto package = scrape.read_u64_quietly(base + "/topology/physical_package_id");
    if (!package) continue;
    const auto core = scrape.read_u64_quietly(base + "/topology/core_id");
    if (!core) continue;
    // An entry is made only after a count was read. If cpu0 and cpu4 share a core, cpu4 is skipped
    // once cpu0 has given its count, but is tried if cpu0's file could not be read. The package
    // count below works the same way.
    auto& package_cores = cores[*package];
    if (!package_cores.count(*core))
      if (auto n = scrape.read_u64_quietly(base + "/thermal_throttle/core_throttle_count")) package_cores[*core] = *n;
    if (!packages.count(*package))
      if (auto n = scrape.read_u64_quietly(base + "/thermal_throttle/package_throttle_count")) packages[*package] = *n;
  }
  auto& core_family =
      add_family(out, "node_cpu_core_throttles_total", "Number of times this CPU core has been throttled.",
                 Type::counter, {"package", "core"});
  for (const auto& [package, by_core] : cores)
    for (const auto& [core, n] : by_core)
      add_sample(core_family, {std::to_string(package), std::to_string(core)}, decimal(n));
  auto& package_family = add_family(out, "node_cpu_package_throttles_total",
                                    "Number of times this CPU package has been throttled.", Type::counter, {"package"});
  for (const auto& [package, n] : packages) add_sample(package_family, {std::to_string(package)}, decimal(n));
}

// A file that cannot be read leaves the family out without an error; one that is read but does not
// parse fails the collector.
void isolated_family(Scrape& scrape, Families& out) {
  const auto text = scrape.read("/sys/devices/system/cpu/isolated");
  if (!text) return;
  const auto cpus = platform::parse_cpu_list(*text);
  if (!cpus) return scrape.fail(scrape.root().path("/sys/devices/system/cpu/isolated") + ": not a CPU list");
  auto& f = add_family(out, "node_cpu_isolated",
                       "Whether each core is isolated, information from /sys/devices/system/cpu/isolated.", Type::gauge,
                       {"cpu"});
  // Only isolated CPUs get a series, with the value 1: "2-4" gives CPUs 2, 3 and 4, and the rest
  // have no series rather than a 0.
  for (uint32_t cpu : *cpus) add_sample(f, {std::to_string(cpu)}, "1");
}

}  // namespace

// Both patterns are checked before anything is written, so a bad one fails the collector with
// `out` untouched. After that each part returns on its own, and an unreadable /proc/stat does not
// keep the throttle and isolation parts from running.
void collect_cpu(Scrape& scrape, Families& out) {
  const Pattern flags(scrape.option("cpu.info.flags-include"));
  const Pattern bugs(scrape.option("cpu.info.bugs-include"));
  for (const Pattern* p : {&flags, &bugs})
    if (!p->error().empty()) return scrape.fail(p->error());
  // Either include turns the info on, as in node_exporter.
  if (scrape.option_on("cpu.info") || !flags.empty() || !bugs.empty()) info_families(scrape, out, flags, bugs);
  seconds_families(scrape, out);
  throttle_families(scrape, out);
  isolated_family(scrape, out);
}

}  // namespace system_info_core::metrics
