// The collector table's runner: which collectors run, how a failed read
// shows, and the per-collector options.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "metrics/collect.hpp"
#include "metrics/collectors/container.hpp"
#include "metrics/collectors/diskstats.hpp"
#include "metrics/collectors/filesystem.hpp"
#include "metrics/pattern.hpp"
#include "test_support.hpp"

namespace {

using namespace system_info_core::metrics;
using system_info_core::platform::FsBlocks;
using system_info_core::platform::StatvfsTarget;

StatvfsFigures all_answer(std::span<const StatvfsTarget> targets) {
  return StatvfsFigures(targets.size(), FsBlocks{4096, 4096, 10, 5, 6, 7, 8});
}

Collection run(const system_info_core::Root& root, std::optional<std::vector<std::string>> collectors = std::nullopt,
               std::map<std::string, std::string, std::less<>> options = {}) {
  CollectConfig config;
  config.root = root;
  config.collectors = std::move(collectors);
  config.options = std::move(options);
  return collect_families(config, StatvfsAll(all_answer), 100);
}

std::map<std::string, std::string> samples_of(const Collection& c, std::string_view family) {
  std::map<std::string, std::string> out;
  for (const auto& f : c.families) {
    if (f.name != family) continue;
    for (const auto& s : f.samples) out[s.labels.empty() ? "" : s.labels[0]] = s.value;
  }
  return out;
}

std::vector<std::string> family_names(const Collection& c) {
  std::vector<std::string> out;
  for (const auto& f : c.families) out.push_back(f.name);
  return out;
}

TEST(CollectorTable, SortedUniqueAndEveryRowRuns) {
  const auto table = collector_table();
  for (std::size_t i = 1; i < table.size(); ++i) EXPECT_LT(table[i - 1].name, table[i].name);
  for (const auto& c : table) {
    EXPECT_TRUE((c.collect == nullptr) != (c.start == nullptr)) << c.name;
    EXPECT_EQ(find_collector(c.name), &c);
  }
  EXPECT_EQ(find_collector("nope"), nullptr);
  const auto options = collector_option_table();
  for (std::size_t i = 1; i < options.size(); ++i) EXPECT_LT(options[i - 1].flag, options[i].flag);
}

// Every collector asked for reports its success and duration, once, in
// table order, after all the collectors' own families; one not asked for
// reports neither.
TEST(CollectorRunner, WritesSuccessAndDurationForEachCollectorRun) {
  const auto root = test_support::fixture_root("metrics");
  const auto all = run(root);
  std::vector<std::string> defaults;
  // The tree holds no control group, so the container collector stands down.
  for (const auto& c : collector_table())
    if (c.enabled_by_default && c.name != "container") defaults.emplace_back(c.name);
  std::vector<std::string> ran;
  for (const auto& o : all.outcomes) ran.push_back(o.name);
  EXPECT_EQ(ran, defaults);
  const auto names = family_names(all);
  ASSERT_GE(names.size(), 2u);
  EXPECT_EQ(names[names.size() - 2], "node_scrape_collector_duration_seconds");
  EXPECT_EQ(names.back(), "node_scrape_collector_success");
  for (const auto& f : all.families) {
    if (f.name == "node_scrape_collector_success") {
      EXPECT_EQ(f.help, "node_exporter: Whether a collector succeeded.");
      EXPECT_EQ(f.samples.size(), defaults.size());
    }
    if (f.name == "node_scrape_collector_duration_seconds") {
      EXPECT_EQ(f.help, "node_exporter: Duration of a collector scrape.");
      EXPECT_EQ(f.type, Type::gauge);
    }
  }

  const auto some = run(root, std::vector<std::string>{"stat", "loadavg", "nope"});
  EXPECT_EQ(samples_of(some, "node_scrape_collector_success"),
            (std::map<std::string, std::string>{{"loadavg", "1"}, {"stat", "1"}}));
  EXPECT_EQ(samples_of(some, "node_load1").size(), 1u);
  EXPECT_TRUE(samples_of(some, "node_cpu_seconds_total").empty());
  EXPECT_TRUE(run(root, std::vector<std::string>{}).families.empty());
}

// The container collector runs by default and writes the group's families
// where the process is below its hierarchy's root; where no group is found,
// or the group is the root, it writes nothing at all, asked for or not.
TEST(CollectorRunner, TheContainerCollectorStandsDownOutsideAGroup) {
  const auto pod = run(test_support::fixture_root("container-v2"));
  EXPECT_EQ(samples_of(pod, "node_scrape_collector_success").at("container"), "1");
  EXPECT_EQ(samples_of(pod, "container_spec_memory_limit_bytes"),
            (std::map<std::string, std::string>{{"/kubepods.slice/pod1/ctr", "536870912"}}));
  EXPECT_EQ(samples_of(pod, "container_cpu_cfs_throttled_seconds_total").size(), 1u);

  // container-at-root: the unified root group, whose cpu.stat the kernel keeps.
  const auto root_group = read_container(test_support::fixture_root("container-at-root"));
  ASSERT_TRUE(root_group.info.has_value());
  EXPECT_EQ(root_group.info->path, "/");
  for (const auto& root : {test_support::fixture_root("metrics"), test_support::fixture_root("container-at-root")}) {
    for (const auto& which : {std::optional<std::vector<std::string>>{},
                              std::optional<std::vector<std::string>>{{"container", "loadavg"}}}) {
      const auto c = run(root, which);
      EXPECT_EQ(samples_of(c, "node_scrape_collector_success").count("container"), 0u);
      EXPECT_EQ(samples_of(c, "node_scrape_collector_duration_seconds").count("container"), 0u);
      for (const auto& o : c.outcomes) EXPECT_NE(o.name, "container");
      for (const auto& f : c.families) EXPECT_FALSE(f.name.starts_with("container_")) << f.name;
      EXPECT_EQ(samples_of(c, "node_scrape_collector_success").at("loadavg"), "1");
    }
  }
}

// As node_exporter: a collector's own file missing fails it (cpu without
// /proc/stat), an optional source missing is no data (cpufreq without
// cpufreq, netdev without rx_nohandler, diskstats without udev data), and
// any source there but unreadable (a directory in its place) fails its
// collector and only that one.
TEST(CollectorRunner, MissingRequiredOrUnreadableFailsMissingOptionalDoesNot) {
  using Files = std::map<std::string, std::string>;  // "" content: a directory
  const Files base = {
      {"/proc/loadavg", "0.01 0.02 0.03 1/2 3\n"},
      {"/proc/stat", "cpu  1 1 1 1 1 1 1 1 0 0\ncpu0 1 1 1 1 1 1 1 1 0 0\nbtime 5\n"},
      {"/proc/net/dev", "h\nh\n  lo: 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16\n"},
      {"/proc/diskstats", "   8       0 sda 1 2 3 4 5 6 7 8 9 10 11\n"},
      {"/sys/devices/system/cpu/cpu0/online", "1\n"},
  };
  struct Case {
    const char* name;
    std::vector<std::string> removed;
    Files changed;
    std::map<std::string, std::string> success;
  } cases[] = {
      {"all there",
       {},
       {},
       {{"cpu", "1"}, {"cpufreq", "1"}, {"diskstats", "1"}, {"loadavg", "1"}, {"netdev", "1"}, {"stat", "1"}}},
      {"/proc/stat missing",
       {"/proc/stat"},
       {},
       {{"cpu", "0"}, {"cpufreq", "1"}, {"diskstats", "1"}, {"loadavg", "1"}, {"netdev", "1"}, {"stat", "0"}}},
      {"/proc/stat a directory",
       {},
       {{"/proc/stat", ""}},
       {{"cpu", "0"}, {"cpufreq", "1"}, {"diskstats", "1"}, {"loadavg", "1"}, {"netdev", "1"}, {"stat", "0"}}},
      {"rx_nohandler a directory",
       {},
       {{"/sys/class/net/lo/statistics/rx_nohandler", ""}},
       {{"cpu", "1"}, {"cpufreq", "1"}, {"diskstats", "1"}, {"loadavg", "1"}, {"netdev", "0"}, {"stat", "1"}}},
      {"udev record a directory",
       {},
       {{"/run/udev/data/b8:0", ""}},
       {{"cpu", "1"}, {"cpufreq", "1"}, {"diskstats", "0"}, {"loadavg", "1"}, {"netdev", "1"}, {"stat", "1"}}},
      {"isolated not a CPU list",
       {},
       {{"/sys/devices/system/cpu/isolated", "1-x\n"}},
       {{"cpu", "0"}, {"cpufreq", "1"}, {"diskstats", "1"}, {"loadavg", "1"}, {"netdev", "1"}, {"stat", "1"}}},
  };
  for (const auto& c : cases) {
    test_support::TempTree tree;
    Files files = base;
    for (const auto& r : c.removed) files.erase(r);
    for (const auto& [path, content] : c.changed) files[path] = content;
    for (const auto& [path, content] : files) {
      if (content.empty())
        tree.mkdir(path);
      else
        tree.write(path, content);
    }
    const auto got =
        run(tree.root(), std::vector<std::string>{"cpu", "cpufreq", "diskstats", "loadavg", "netdev", "stat"});
    EXPECT_EQ(samples_of(got, "node_scrape_collector_success"), c.success) << c.name;
    // What could be read is written all the same.
    EXPECT_EQ(samples_of(got, "node_load1").at(""), "0.01") << c.name;
    for (const auto& o : got.outcomes) {
      EXPECT_EQ(o.success, o.error.empty()) << c.name << " " << o.name;
      if (!o.success) {
        EXPECT_NE(o.error.find(tree.path("/")), std::string::npos) << o.error;
      }
    }
  }
}

// A sysfs file among many that cannot be read fails the collector but keeps
// the series that could be read.
TEST(CollectorRunner, OneUnreadableFileKeepsTheRest) {
  test_support::TempTree tree;
  tree.write("/sys/devices/system/cpu/cpufreq/policy0/scaling_cur_freq", "1\n");
  tree.write("/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "2000\n");
  tree.mkdir("/sys/devices/system/cpu/cpu1/cpufreq/scaling_cur_freq");
  const auto got = run(tree.root(), std::vector<std::string>{"cpufreq"});
  EXPECT_EQ(samples_of(got, "node_scrape_collector_success").at("cpufreq"), "0");
  EXPECT_EQ(samples_of(got, "node_cpu_scaling_frequency_hertz"),
            (std::map<std::string, std::string>{{"0", "2000000"}}));
}

// Each default pattern's hand-written matcher agrees with the pattern itself
// compiled as a regex, on names around each of its alternatives.
// node_exporter's rootfsStripPrefix, cut at a component's end.
TEST(FilesystemRootfs, StripsTheRootfsPrefixAtAComponentsEnd) {
  const std::tuple<const char*, const char*, const char*> cases[] = {
      {"/host/boot", "/host", "/boot"},
      {"/host", "/host", "/"},
      {"/host/boot", "/host/", "/boot"},  // given with its slash
      {"/hostdata", "/host", "/hostdata"},
      {"/etc/hostname", "/host", "/etc/hostname"},  // the container's own bind
      {"/host/boot", "", "/host/boot"},             // no rootfs of its own
      {"/mnt/with space", "/mnt", "/with space"},
  };
  for (const auto& [point, rootfs, expected] : cases)
    EXPECT_EQ(strip_rootfs(point, rootfs), expected) << point << " " << rootfs;
}

// With a rootfs of its own the table is process 1's (the host's), else this
// process's; labels and exclusions see the host's names, statvfs goes to the
// point under rootfs. Without one, process 1's table is not read.
TEST(FilesystemRootfs, TheHostsTableLabelsAndStatvfsPaths) {
  const test_support::TempTree tree;
  const std::string host_table =
      "20 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
      "21 20 8:2 / /boot ro - ext4 /dev/sda2 ro\n"
      "22 20 0:30 / /hostdata rw - tmpfs data rw\n"
      "23 20 0:5 / /proc rw - proc proc rw\n";
  const std::string own_table =
      "30 0 0:60 / / rw - overlay overlay rw\n"
      "31 30 8:1 / /host ro,rslave - ext4 /dev/sda1 rw\n"
      "32 31 8:2 / /host/boot ro - ext4 /dev/sda2 ro\n"
      "33 31 0:5 / /host/proc rw - proc proc rw\n"
      "34 30 8:1 /var/lib/c/hostname /etc/hostname rw - ext4 /dev/sda1 rw\n"
      "35 30 0:70 / /hostdata rw - tmpfs scratch rw\n";
  tree.write("/proc/self/mountinfo", own_table);

  struct Seen {
    std::map<std::string, std::string> labels;  // mount point → device
    std::vector<std::string> paths;
  };
  auto scrape = [&](const std::string& rootfs) {
    CollectConfig config;
    config.root = system_info_core::Root(
        system_info_core::Root::Paths{tree.path("/proc"), tree.path("/sys"), rootfs, tree.path("/udev")});
    config.collectors = std::vector<std::string>{"filesystem"};
    auto seen = std::make_shared<Seen>();
    const StatvfsAll statvfs = [seen](std::span<const StatvfsTarget> targets) {
      for (const auto& t : targets) seen->paths.push_back(t.path);
      return all_answer(targets);
    };
    const auto c = collect_families(config, statvfs, 100);
    for (const auto& f : c.families)
      if (f.name == "node_filesystem_size_bytes")
        for (const auto& sample : f.samples) seen->labels[sample.labels[2]] = sample.labels[0];
    std::sort(seen->paths.begin(), seen->paths.end());
    return *seen;
  };

  // Only this process's table: the host's mounts below /host, the own bind kept as node_exporter keeps it.
  const Seen fallback = scrape("/host");
  EXPECT_EQ(fallback.labels,
            (std::map<std::string, std::string>{
                {"/", "/dev/sda1"}, {"/boot", "/dev/sda2"}, {"/etc/hostname", "/dev/sda1"}, {"/hostdata", "scratch"}}));
  EXPECT_EQ(fallback.paths, (std::vector<std::string>{"/host/", "/host/boot", "/host/etc/hostname", "/host/hostdata"}));

  tree.write("/proc/1/mountinfo", host_table);
  const Seen host = scrape("/host/");
  EXPECT_EQ(host.labels,
            (std::map<std::string, std::string>{{"/", "/dev/sda1"}, {"/boot", "/dev/sda2"}, {"/hostdata", "data"}}));
  EXPECT_EQ(host.paths, (std::vector<std::string>{"/host/", "/host/boot", "/host/hostdata"}));

  const Seen own = scrape("/");
  EXPECT_EQ(own.labels, (std::map<std::string, std::string>{{"/host", "/dev/sda1"},
                                                            {"/host/boot", "/dev/sda2"},
                                                            {"/etc/hostname", "/dev/sda1"},
                                                            {"/hostdata", "scratch"}}));
}

// The /proc collectors run from the table read below --path.procfs, count
// their failures as node_exporter does (netstat, vmstat, pressure, schedstat
// and conntrack fail without their files; snmp6 is optional) and keep what
// they wrote before failing.
TEST(CollectorRunner, ProcCollectorsReadTheProcfsPathAndReportFailure) {
  using Files = std::map<std::string, std::string>;
  const Files base = {
      {"/proc/vmstat", "nr_free_pages 5\npgfault 7\noom_kill 1\n"},
      {"/proc/net/netstat", "TcpExt: ListenDrops\nTcpExt: 3\n"},
      {"/proc/net/snmp", "Udp: InDatagrams NoPorts\nUdp: 11 2\n"},
      {"/proc/sys/kernel/random/entropy_avail", "256\n"},
      {"/proc/sys/kernel/random/poolsize", "4096\n"},
      {"/proc/sys/fs/file-nr", "1024\t0\t9223372036854775807\n"},
  };
  const std::vector<std::string> which = {"entropy", "filefd", "netstat", "pressure", "vmstat"};
  struct Case {
    const char* name;
    std::vector<std::string> removed;
    std::map<std::string, std::string, std::less<>> options;
    std::map<std::string, std::string> success;
    std::map<std::string, std::string> present;  // family: its one value, "" for absent
  } cases[] = {
      {"all there",
       {},
       {},
       {{"entropy", "1"}, {"filefd", "1"}, {"netstat", "1"}, {"pressure", "0"}, {"vmstat", "1"}},
       {{"node_vmstat_pgfault", "7"},
        {"node_vmstat_nr_free_pages", ""},
        {"node_netstat_Udp_NoPorts", "2"},
        {"node_netstat_TcpExt_ListenDrops", "3"},
        {"node_entropy_pool_size_bits", "4096"}}},
      {"vmstat and netstat missing",
       {"/proc/vmstat", "/proc/net/netstat"},
       {},
       {{"entropy", "1"}, {"filefd", "1"}, {"netstat", "0"}, {"pressure", "0"}, {"vmstat", "0"}},
       {{"node_vmstat_pgfault", ""}, {"node_filefd_allocated", "1024"}}},
      {"poolsize missing keeps what came before",
       {"/proc/sys/kernel/random/poolsize"},
       {},
       {{"entropy", "0"}, {"filefd", "1"}, {"netstat", "1"}, {"pressure", "0"}, {"vmstat", "1"}},
       {{"node_entropy_available_bits", "256"}, {"node_entropy_pool_size_bits", ""}}},
      {"fields given",
       {},
       {{"vmstat.fields", "^nr_"}, {"netstat.fields", "Udp_InDatagrams"}},
       {{"entropy", "1"}, {"filefd", "1"}, {"netstat", "1"}, {"pressure", "0"}, {"vmstat", "1"}},
       {{"node_vmstat_nr_free_pages", "5"},
        {"node_vmstat_pgfault", ""},
        {"node_netstat_Udp_InDatagrams", "11"},
        {"node_netstat_Udp_NoPorts", ""}}},
      {"a fields pattern that does not compile",
       {},
       {{"vmstat.fields", "(oom"}},
       {{"entropy", "1"}, {"filefd", "1"}, {"netstat", "1"}, {"pressure", "0"}, {"vmstat", "0"}},
       {{"node_vmstat_oom_kill", ""}, {"node_netstat_Udp_NoPorts", "2"}}},
  };
  for (const auto& c : cases) {
    test_support::TempTree tree;
    Files files = base;
    for (const auto& r : c.removed) files.erase(r);
    // Below a procfs of its own, and nothing under the tree's /proc: what is
    // read goes through the path given, not a fixed /proc.
    for (const auto& [path, content] : files) tree.write("/host" + path, content);
    system_info_core::Root::Paths paths;
    paths.procfs = tree.path("/host/proc");
    paths.sysfs = tree.path("/sys");
    paths.rootfs = tree.path("/");
    paths.udev_data = tree.path("/run/udev/data");
    const auto got = run(system_info_core::Root(paths), which, c.options);
    EXPECT_EQ(samples_of(got, "node_scrape_collector_success"), c.success) << c.name;
    for (const auto& [family, value] : c.present) {
      const auto samples = samples_of(got, family);
      if (value.empty())
        EXPECT_TRUE(samples.empty()) << c.name << " " << family;
      else
        EXPECT_EQ(samples, (std::map<std::string, std::string>{{"", value}})) << c.name << " " << family;
    }
    for (const auto& o : got.outcomes) EXPECT_EQ(o.success, o.error.empty()) << c.name << " " << o.name;
    // A kernel without PSI is no data, as node_exporter says; a missing
    // file that fails a collector is named.
    for (const auto& o : got.outcomes) {
      if (o.name == "pressure") {
        EXPECT_TRUE(o.no_data) << c.name;
        EXPECT_EQ(o.error, "no " + tree.path("/host/proc/pressure/cpu")) << c.name;
      } else if (!o.success && !c.removed.empty()) {
        EXPECT_FALSE(o.no_data) << c.name << " " << o.name;
        EXPECT_EQ(o.error.rfind(tree.path("/host/proc/"), 0), 0u) << c.name << " " << o.error;
        EXPECT_NE(o.error.find("No such file or directory"), std::string::npos) << c.name << " " << o.error;
      }
    }
  }
}

TEST(CollectorPatterns, BuiltinsMatchTheirRegex) {
  struct Case {
    std::string_view pattern;
    Pattern::Builtin builtin;
    std::vector<std::string> names;
  } cases[] = {
      {kDefaultDiskExclude,
       is_excluded_disk,
       {"loop0", "ram12",     "fd0",   "sda1",      "xvdb3", "vda",  "sda",  "sdaa1", "nvme0n1p2",   "nvme0n1",
        "dm-0",  "mmcblk0p1", "zram0", "nvmexn1p1", "loop",  "hda1", "vdz9", "xda1",  "nvme10n12p3", "nvmen1p1"}},
      {kDefaultMountPointsExclude,
       is_excluded_mount_point,
       {"/dev", "/dev/shm", "/devices", "/proc/sys/fs/binfmt_misc", "/sys", "/run", "/run/credentials",
        "/run/credentials/", "/run/credentials/unit.service", "/var/lib/docker", "/var/lib/docker/overlay2/x/merged",
        "/var/lib/containers/storage/overlay", "/var/lib/docker/a\nb", "/", "/mnt/dev", "/sysroot", "/proc"}},
      {kDefaultFsTypesExclude,
       is_excluded_fs_type,
       {"cgroup", "cgroup2", "cgroup3", "squashfs", "tmpfs", "ext4", "fuse.sshfs", "overlay", "overlayfs", "proc",
        "procfs", "sysfs", "xsysfs", "tracefs", ""}},
  };
  for (const auto& c : cases) {
    const Pattern fast(c.pattern, c.pattern, c.builtin);
    const Pattern regex(c.pattern);
    ASSERT_EQ(regex.error(), "") << c.pattern;
    for (const auto& name : c.names) EXPECT_EQ(fast.matches(name), regex.matches(name)) << c.pattern << " on " << name;
  }
  EXPECT_FALSE(Pattern("").matches("anything"));
  EXPECT_TRUE(Pattern("").empty());
  EXPECT_TRUE(Pattern("ns").matches("ens3"));  // found anywhere, as Go's MatchString
  EXPECT_NE(Pattern("(").error(), "");
}

TEST(CollectorOptions, DeviceFilters) {
  const auto root = test_support::fixture_root("metrics");
  using Options = std::map<std::string, std::string, std::less<>>;
  struct Case {
    const char* name;
    Options options;
    const char* family;
    std::vector<std::string> devices;
  } cases[] = {
      {"disk default", {}, "node_disk_reads_completed_total", {"dm-0", "nvme0n1", "sda"}},
      {"disk cleared",
       {{"diskstats.device-exclude", ""}},
       "node_disk_reads_completed_total",
       {"dm-0", "loop0", "nvme0n1", "nvme0n1p1", "sda", "sda1"}},
      {"disk own",
       {{"diskstats.device-exclude", "^(sd|dm-)"}},
       "node_disk_reads_completed_total",
       {"loop0", "nvme0n1", "nvme0n1p1"}},
      {"net default", {}, "node_network_receive_bytes_total", {"eth0", "lo"}},
      {"net include", {{"netdev.device-include", "^lo$"}}, "node_network_receive_bytes_total", {"lo"}},
      {"net exclude", {{"netdev.device-exclude", "^lo$"}}, "node_network_receive_bytes_total", {"eth0"}},
  };
  for (const auto& c : cases) {
    const auto got = run(root, std::vector<std::string>{"diskstats", "netdev"}, c.options);
    std::vector<std::string> devices;
    for (const auto& [device, value] : samples_of(got, c.family)) devices.push_back(device);
    EXPECT_EQ(devices, c.devices) << c.name;
  }
  // A pattern that does not compile fails its collector instead of
  // throwing or filtering nothing silently.
  const auto bad = run(root, std::vector<std::string>{"netdev", "loadavg"}, Options{{"netdev.device-exclude", "(lo"}});
  EXPECT_EQ(samples_of(bad, "node_scrape_collector_success"),
            (std::map<std::string, std::string>{{"loadavg", "1"}, {"netdev", "0"}}));
  EXPECT_TRUE(samples_of(bad, "node_network_receive_bytes_total").empty());
}

TEST(CollectorOptions, FilesystemExclusions) {
  const auto root = test_support::fixture_root("metrics");
  auto points = [&](std::map<std::string, std::string, std::less<>> options) {
    std::vector<std::string> out;
    for (const auto& f : run(root, std::vector<std::string>{"filesystem"}, std::move(options)).families)
      if (f.name == "node_filesystem_device_error")
        for (const auto& s : f.samples) out.push_back(s.labels[2]);
    return out;
  };
  const auto defaults = points({});
  EXPECT_EQ(defaults,
            (std::vector<std::string>{"/", "/mnt/with space", "/mnt/over", "/mnt/ro-bind", "/run/user/0", "/dead"}));
  // node_exporter 1.5.0 reads an empty exclusion as its default.
  EXPECT_EQ(points({{"filesystem.mount-points-exclude", ""}}), defaults);
  // A pattern given replaces the default, bringing back what only it left out.
  EXPECT_EQ(points({{"filesystem.mount-points-exclude", "^/(mnt|run|dead)"}}),
            (std::vector<std::string>{"/", "/var/lib/docker/overlay2/x"}));
  EXPECT_EQ(points({{"filesystem.fs-types-exclude", "^(tmpfs|fuse\\..*)$"}}),
            (std::vector<std::string>{"/", "/snap/core"}));
}

}  // namespace

namespace {

// Two packages of two cores with two threads each: each core's and each
// package's throttle count once, from the first of its CPUs (by name, as a
// glob sorts) whose file can be read; a CPU without topology is left out.
TEST(CpuCollector, ThrottlesIsolatedAndInfo) {
  test_support::TempTree tree;
  tree.write("/proc/stat", "cpu  1 1 1 1 1 1 1 1 0 0\ncpu0 1 1 1 1 1 1 1 1 0 0\n");
  struct Cpu {
    const char* name;
    int package, core;
    const char* core_count;  // nullptr: no file
    const char* package_count;
  } cpus[] = {
      {"cpu0", 0, 0, nullptr, nullptr},  // the first of core 0/0 without the file: its sibling's counts
      {"cpu1", 0, 0, "5\n", "7\n"},     {"cpu10", 1, 1, "9\n", "11\n"},
      {"cpu2", 1, 1, "100\n", "200\n"},  // after cpu10 by name: not read
      {"cpu3", 0, 1, "0\n", "999\n"},
  };
  for (const auto& c : cpus) {
    const std::string base = std::string("/sys/devices/system/cpu/") + c.name;
    tree.write(base + "/topology/physical_package_id", std::to_string(c.package) + "\n");
    tree.write(base + "/topology/core_id", std::to_string(c.core) + "\n");
    if (c.core_count) tree.write(base + "/thermal_throttle/core_throttle_count", c.core_count);
    if (c.package_count) tree.write(base + "/thermal_throttle/package_throttle_count", c.package_count);
  }
  tree.mkdir("/sys/devices/system/cpu/cpu4");  // no topology
  tree.write("/sys/devices/system/cpu/isolated", "1,3-4\n");
  tree.write(
      "/proc/cpuinfo",
      "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: 142\nmodel name\t: Intel(R) Core(TM) i7\n"
      "stepping\t: 10\nmicrocode\t: 0xb4\ncache size\t: 8192 KB\nphysical id\t: 0\ncore id\t\t: 0\n"
      "flags\t\t: fpu vme sse2 avx2\nbugs\t\t: spectre_v1 mds\n\n"
      "processor\t: 1\nvendor_id\t: GenuineIntel\nphysical id\t: 0\ncore id\t\t: 1\nflags\t\t:\n");

  auto families = [&](std::map<std::string, std::string, std::less<>> options) {
    return run(tree.root(), std::vector<std::string>{"cpu"}, std::move(options));
  };
  const auto plain = families({});
  std::map<std::string, std::string> cores, packages;
  for (const auto& f : plain.families) {
    for (const auto& s : f.samples) {
      if (f.name == "node_cpu_core_throttles_total") cores[s.labels[0] + "/" + s.labels[1]] = s.value;
      if (f.name == "node_cpu_package_throttles_total") packages[s.labels[0]] = s.value;
    }
  }
  EXPECT_EQ(cores, (std::map<std::string, std::string>{{"0/0", "5"}, {"0/1", "0"}, {"1/1", "9"}}));
  EXPECT_EQ(packages, (std::map<std::string, std::string>{{"0", "7"}, {"1", "11"}}));
  EXPECT_EQ(samples_of(plain, "node_cpu_isolated"),
            (std::map<std::string, std::string>{{"1", "1"}, {"3", "1"}, {"4", "1"}}));
  // cpu.info is off by default, as in node_exporter 1.5.0.
  EXPECT_TRUE(samples_of(plain, "node_cpu_info").empty());
  EXPECT_EQ(samples_of(plain, "node_scrape_collector_success").at("cpu"), "1");

  const auto info = families({{"cpu.info", "true"}});
  for (const auto& f : info.families) {
    if (f.name != "node_cpu_info") continue;
    ASSERT_EQ(f.samples.size(), 2u);
    EXPECT_EQ(f.samples[0].labels, (std::vector<std::string>{"0", "0", "0", "GenuineIntel", "6", "142",
                                                             "Intel(R) Core(TM) i7", "0xb4", "10", "8192 KB"}));
    EXPECT_EQ(f.samples[1].labels[1], "1");
    EXPECT_EQ(f.samples[1].labels[5], "");
  }
  EXPECT_TRUE(samples_of(info, "node_cpu_flag_info").empty());
  // An include pattern turns the info on and lists the first CPU's matches.
  const auto flags = families({{"cpu.info.flags-include", "^(avx|sse)"}, {"cpu.info.bugs-include", "."}});
  EXPECT_EQ(samples_of(flags, "node_cpu_flag_info"),
            (std::map<std::string, std::string>{{"avx2", "1"}, {"sse2", "1"}}));
  EXPECT_EQ(samples_of(flags, "node_cpu_bug_info"),
            (std::map<std::string, std::string>{{"mds", "1"}, {"spectre_v1", "1"}}));
  EXPECT_EQ(samples_of(flags, "node_cpu_info").size(), 1u);  // samples_of keys by the first label, "package"
}

// Per-CPU cpufreq directories count without a policy directory (older
// kernels and some drivers have none); a CPU without one has no series.
TEST(CpufreqCollector, PerCpuDirectoriesWithoutPolicies) {
  test_support::TempTree tree;
  tree.write("/sys/devices/system/cpu/cpu0/cpufreq/scaling_cur_freq", "1800000\n");
  tree.write("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq", "3000000\n");
  tree.mkdir("/sys/devices/system/cpu/cpu1");
  tree.write("/sys/devices/system/cpu/cpu2/cpufreq/scaling_cur_freq", "800000\n");
  const auto got = run(tree.root(), std::vector<std::string>{"cpufreq"});
  EXPECT_EQ(samples_of(got, "node_cpu_scaling_frequency_hertz"),
            (std::map<std::string, std::string>{{"0", "1800000000"}, {"2", "800000000"}}));
  EXPECT_EQ(samples_of(got, "node_cpu_frequency_max_hertz"), (std::map<std::string, std::string>{{"0", "3000000000"}}));
  EXPECT_EQ(samples_of(got, "node_scrape_collector_success").at("cpufreq"), "1");
}

// udev properties present but empty are absent, as node_exporter reads them.
TEST(DiskstatsCollector, EmptyUdevValuesWriteNoInfoSeries) {
  test_support::TempTree tree;
  tree.write("/proc/diskstats", "   8       0 sda 1 2 3 4 5 6 7 8 9 10 11\n 253 0 dm-0 1 2 3 4 5 6 7 8 9 10 11\n");
  tree.write("/run/udev/data/b8:0",
             "E:ID_FS_TYPE=\nE:DM_NAME=\nE:ID_ATA=\nE:ID_ATA_ROTATION_RATE_RPM=0\nE:ID_MODEL=\n");
  tree.write("/run/udev/data/b253:0", "E:ID_FS_TYPE=ext4\nE:DM_NAME=vg-root\nE:ID_ATA=1\nE:ID_ATA_WRITE_CACHE=1\n");
  const auto got = run(tree.root(), std::vector<std::string>{"diskstats"});
  EXPECT_EQ(samples_of(got, "node_disk_filesystem_info"), (std::map<std::string, std::string>{{"dm-0", "1"}}));
  EXPECT_EQ(samples_of(got, "node_disk_device_mapper_info"), (std::map<std::string, std::string>{{"dm-0", "1"}}));
  EXPECT_TRUE(samples_of(got, "node_disk_ata_rotation_rate_rpm").empty());
  EXPECT_EQ(samples_of(got, "node_disk_ata_write_cache"), (std::map<std::string, std::string>{{"dm-0", "1"}}));
  // The info series stays, its empty labels as they are.
  EXPECT_EQ(samples_of(got, "node_disk_info").size(), 2u);
}

}  // namespace
