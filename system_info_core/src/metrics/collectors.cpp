// The one list of collectors.
//
// Adding a collector:
//  1. Write system_info_core/src/metrics/collectors/<name>.cpp with
//       void collect_<name>(Scrape& scrape, Families& out);
//     Read through `scrape` (scrape.read("/proc/net/snmp"), read_u64, list:
//     paths as on the running system; the root maps them onto --path.procfs,
//     --path.sysfs, --path.rootfs and --path.udev.data) so that a missing
//     source reads as no data and any other failure turns the collector's
//     node_scrape_collector_success to 0. Parse with a pure function in
//     system_info_core/src/platform/<kernel file>.cpp (shared with a report
//     that reads the same file). Write families with add_family and
//     add_sample, under node_exporter's names, help texts, types and labels;
//     a family left without samples is not written. What was written
//     before a failure stays, as node_exporter keeps the series a collector
//     sent before its error. Every collector has this one shape; the /proc
//     ones are declared in proc_collectors.hpp beside their pure family
//     builders, and read through proc_reads.hpp, which tells a feature the
//     kernel lacks (no data) from a file gone missing (a failure).
//  2. Declare it below and add its row, in name order: { "name", on by
//     default in node_exporter, collect_<name> }. An option of its own goes
//     in kOptions with node_exporter's flag name and default; read it with
//     scrape.option("name.flag").
//  3. Put its files in the fixture tree of system_info_core/tests/fixtures
//     and its test beside the others. The JS comparison with node_exporter
//     takes every collector from this table, so it is compared on
//     node_exporter's own fixture tree from then on.
// Nothing else lists collectors: the JS options, the README table, the
// bench and the tests take them from here.

#include <algorithm>
#include <chrono>

#include "metrics/collector.hpp"
#include "metrics/collectors/diskstats.hpp"
#include "metrics/collectors/filesystem.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/decimal.hpp"

namespace system_info_core::metrics {

void collect_bcache(Scrape&, Families&);
void collect_bonding(Scrape&, Families&);
void collect_btrfs(Scrape&, Families&);
void collect_container(Scrape&, Families&);
void collect_cpu(Scrape&, Families&);
void collect_cpufreq(Scrape&, Families&);
void collect_diskstats(Scrape&, Families&);
void collect_dmi(Scrape&, Families&);
void collect_edac(Scrape&, Families&);
void collect_fibrechannel(Scrape&, Families&);
FinishFunction start_filesystem(Scrape&);
void collect_hwmon(Scrape&, Families&);
void collect_infiniband(Scrape&, Families&);
void collect_ipvs(Scrape&, Families&);
void collect_loadavg(Scrape&, Families&);
void collect_mdadm(Scrape&, Families&);
void collect_meminfo(Scrape&, Families&);
void collect_netclass(Scrape&, Families&);
void collect_netdev(Scrape&, Families&);
void collect_nfs(Scrape&, Families&);
void collect_nfsd(Scrape&, Families&);
void collect_nvme(Scrape&, Families&);
void collect_os(Scrape&, Families&);
void collect_powersupplyclass(Scrape&, Families&);
void collect_rapl(Scrape&, Families&);
void collect_selinux(Scrape&, Families&);
void collect_stat(Scrape&, Families&);
void collect_tapestats(Scrape&, Families&);
void collect_textfile(Scrape&, Families&);
void collect_thermal_zone(Scrape&, Families&);
void collect_uname(Scrape&, Families&);
void collect_xfs(Scrape&, Families&);
void collect_zfs(Scrape&, Families&);

namespace {

constexpr Collector kCollectors[] = {
    {"arp", true, collect_arp},
    {"bcache", true, collect_bcache},
    {"bonding", true, collect_bonding},
    {"btrfs", true, collect_btrfs},
    {"conntrack", true, collect_conntrack},
    // Not node_exporter's: cAdvisor's names for the process's own group. On
    // by default, it stands down where the process is in no group below the
    // root.
    {"container", true, collect_container},
    {"cpu", true, collect_cpu},
    {"cpufreq", true, collect_cpufreq},
    {"diskstats", true, collect_diskstats},
    {"dmi", true, collect_dmi},
    {"edac", true, collect_edac},
    {"entropy", true, collect_entropy},
    {"fibrechannel", true, collect_fibrechannel},
    {"filefd", true, collect_filefd},
    {"filesystem", true, nullptr, start_filesystem},
    {"hwmon", true, collect_hwmon},
    {"infiniband", true, collect_infiniband},
    {"interrupts", false, collect_interrupts},
    {"ipvs", true, collect_ipvs},
    {"loadavg", true, collect_loadavg},
    {"mdadm", true, collect_mdadm},
    {"meminfo", true, collect_meminfo},
    {"netclass", true, collect_netclass},
    {"netdev", true, collect_netdev},
    {"netstat", true, collect_netstat},
    {"nfs", true, collect_nfs},
    {"nfsd", true, collect_nfsd},
    {"nvme", true, collect_nvme},
    {"os", true, collect_os},
    {"powersupplyclass", true, collect_powersupplyclass},
    {"pressure", true, collect_pressure},
    {"processes", false, collect_processes},
    {"rapl", true, collect_rapl},
    {"schedstat", true, collect_schedstat},
    {"selinux", true, collect_selinux},
    {"sockstat", true, collect_sockstat},
    {"softnet", true, collect_softnet},
    {"stat", true, collect_stat},
    {"tapestats", true, collect_tapestats},
    {"tcpstat", false, collect_tcpstat},
    {"textfile", true, collect_textfile},
    {"thermal_zone", true, collect_thermal_zone},
    {"time", true, collect_time},
    {"timex", true, collect_timex},
    {"udp_queues", true, collect_udp_queues},
    {"uname", true, collect_uname},
    {"vmstat", true, collect_vmstat},
    {"xfs", true, collect_xfs},
    {"zfs", true, collect_zfs},
};

// node_exporter 1.5.0's defaults (upstream's, not a distribution's).
constexpr CollectorOption kOptions[] = {
    {"bcache.priorityStats", "false"},
    {"cpu.info", "false"},
    {"cpu.info.bugs-include", ""},
    {"cpu.info.flags-include", ""},
    {"diskstats.device-exclude", kDefaultDiskExclude},
    {"filesystem.fs-types-exclude", kDefaultFsTypesExclude},
    {"filesystem.mount-points-exclude", kDefaultMountPointsExclude},
    {"ipvs.backend-labels", "local_address,local_port,remote_address,remote_port,proto,local_mark"},
    {"netclass.ignore-invalid-speed", "false"},
    {"netclass.ignored-devices", "^$"},
    {"netdev.device-exclude", ""},
    {"netdev.device-include", ""},
    {"netstat.fields", kDefaultNetstatFields},
    {"powersupply.ignored-supplies", "^$"},
    {"rapl.enable-zone-label", "false"},
    {"tapestats.ignored-devices", "^$"},
    {"vmstat.fields", kDefaultVmstatFields},
};

}  // namespace

std::span<const Collector> collector_table() { return kCollectors; }
std::span<const CollectorOption> collector_option_table() { return kOptions; }

const Collector* find_collector(std::string_view name) {
  for (const auto& c : kCollectors)
    if (c.name == name) return &c;
  return nullptr;
}

std::vector<CollectorInfo> collector_infos() {
  std::vector<CollectorInfo> out;
  for (const auto& c : kCollectors) out.push_back({c.name, c.enabled_by_default});
  return out;
}

std::vector<OptionInfo> option_infos() {
  std::vector<OptionInfo> out;
  for (const auto& o : kOptions) out.push_back({o.flag, o.default_value});
  return out;
}

Collection run_collectors(const ScrapeSetting& setting, const std::optional<std::vector<std::string>>& which) {
  using Clock = std::chrono::steady_clock;
  struct Run {
    const Collector* collector;
    Scrape scrape;
    FinishFunction finish;
    Clock::duration took{};
    Families families;
  };
  std::deque<Run> runs;
  for (const auto& c : kCollectors) {
    const bool wanted = which ? std::find(which->begin(), which->end(), c.name) != which->end() : c.enabled_by_default;
    if (wanted) runs.push_back(Run{&c, Scrape(setting), nullptr, {}, {}});
  }
  // Slow work first, so it runs while the others read.
  for (auto& r : runs) {
    if (r.collector->start == nullptr) continue;
    const auto t0 = Clock::now();
    r.finish = r.collector->start(r.scrape);
    r.took += Clock::now() - t0;
  }
  for (auto& r : runs) {
    const auto t0 = Clock::now();
    if (r.finish)
      r.finish(r.families);
    else if (r.collector->collect != nullptr)
      r.collector->collect(r.scrape, r.families);
    r.took += Clock::now() - t0;
  }

  Collection out;
  Families scrape_families;
  auto& duration = add_family(scrape_families, "node_scrape_collector_duration_seconds",
                              "node_exporter: Duration of a collector scrape.", Type::gauge, {"collector"});
  auto& success = add_family(scrape_families, "node_scrape_collector_success",
                             "node_exporter: Whether a collector succeeded.", Type::gauge, {"collector"});
  for (auto& r : runs) {
    if (r.scrape.stood_down()) continue;
    // A family with no series is not written, as node_exporter writes none.
    for (auto& f : r.families)
      if (!f.samples.empty()) out.families.push_back(std::move(f));
    const std::string name(r.collector->name);
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(r.took).count();
    add_sample(duration, {name}, quotient(static_cast<uint64_t>(ns < 0 ? 0 : ns), 1000000000));
    add_sample(success, {name}, r.scrape.failed() ? "0" : "1");
    out.outcomes.push_back(CollectorOutcome{name, !r.scrape.failed(), r.scrape.error(), r.scrape.no_data()});
  }
  for (auto& f : scrape_families)
    if (!f.samples.empty()) out.families.push_back(std::move(f));
  return out;
}

}  // namespace system_info_core::metrics
