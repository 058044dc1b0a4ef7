// The collector table's runner: which collectors run, how a failed read
// shows, and the per-collector options.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "metrics/collect.hpp"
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
  for (const auto& c : collector_table())
    if (c.enabled_by_default) defaults.emplace_back(c.name);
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
      {"all there", {}, {},
       {{"cpu", "1"}, {"cpufreq", "1"}, {"diskstats", "1"}, {"loadavg", "1"}, {"netdev", "1"}, {"stat", "1"}}},
      {"/proc/stat missing", {"/proc/stat"}, {},
       {{"cpu", "0"}, {"cpufreq", "1"}, {"diskstats", "1"}, {"loadavg", "1"}, {"netdev", "1"}, {"stat", "0"}}},
      {"/proc/stat a directory", {}, {{"/proc/stat", ""}},
       {{"cpu", "0"}, {"cpufreq", "1"}, {"diskstats", "1"}, {"loadavg", "1"}, {"netdev", "1"}, {"stat", "0"}}},
      {"rx_nohandler a directory", {}, {{"/sys/class/net/lo/statistics/rx_nohandler", ""}},
       {{"cpu", "1"}, {"cpufreq", "1"}, {"diskstats", "1"}, {"loadavg", "1"}, {"netdev", "0"}, {"stat", "1"}}},
      {"udev record a directory", {}, {{"/run/udev/data/b8:0", ""}},
       {{"cpu", "1"}, {"cpufreq", "1"}, {"diskstats", "0"}, {"loadavg", "1"}, {"netdev", "1"}, {"stat", "1"}}},
      {"isolated not a CPU list", {}, {{"/sys/devices/system/cpu/isolated", "1-x\n"}},
       {{"cpu", "0"}, {"cpufreq", "1"}, {"diskstats", "1"}, {"loadavg", "1"}, {"netdev", "1"}, {"stat", "1"}}},
  };
  for (const auto& c : cases) {
    test_support::TempTree tree;
    Files files = base;
    for (const auto& r : c.removed) files.erase(r);
    for (const auto& [path, content] : c.changed) files[path] = content;
    for (const auto& [path, content] : files) {
      if (content.empty()) tree.mkdir(path);
      else tree.write(path, content);
    }
    const auto got = run(tree.root(), std::vector<std::string>{"cpu", "cpufreq", "diskstats", "loadavg", "netdev", "stat"});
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
  EXPECT_EQ(samples_of(got, "node_cpu_scaling_frequency_hertz"), (std::map<std::string, std::string>{{"0", "2000000"}}));
}

// Each default pattern's hand-written matcher agrees with the pattern itself
// compiled as a regex, on names around each of its alternatives.
TEST(CollectorPatterns, BuiltinsMatchTheirRegex) {
  struct Case {
    std::string_view pattern;
    Pattern::Builtin builtin;
    std::vector<std::string> names;
  } cases[] = {
      {kDefaultDiskExclude, is_excluded_disk,
       {"loop0", "ram12", "fd0", "sda1", "xvdb3", "vda", "sda", "sdaa1", "nvme0n1p2", "nvme0n1", "dm-0", "mmcblk0p1",
        "zram0", "nvmexn1p1", "loop", "hda1", "vdz9", "xda1", "nvme10n12p3", "nvmen1p1"}},
      {kDefaultMountPointsExclude, is_excluded_mount_point,
       {"/dev", "/dev/shm", "/devices", "/proc/sys/fs/binfmt_misc", "/sys", "/run", "/run/credentials",
        "/run/credentials/", "/run/credentials/unit.service", "/var/lib/docker", "/var/lib/docker/overlay2/x/merged",
        "/var/lib/containers/storage/overlay", "/var/lib/docker/a\nb", "/", "/mnt/dev", "/sysroot", "/proc"}},
      {kDefaultFsTypesExclude, is_excluded_fs_type,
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
      {"disk cleared", {{"diskstats.device-exclude", ""}}, "node_disk_reads_completed_total",
       {"dm-0", "loop0", "nvme0n1", "nvme0n1p1", "sda", "sda1"}},
      {"disk own", {{"diskstats.device-exclude", "^(sd|dm-)"}}, "node_disk_reads_completed_total",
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
  EXPECT_EQ(defaults, (std::vector<std::string>{"/", "/mnt/with space", "/mnt/over", "/mnt/ro-bind", "/run/user/0", "/dead"}));
  // node_exporter 1.5.0 reads an empty exclusion as its default.
  EXPECT_EQ(points({{"filesystem.mount-points-exclude", ""}}), defaults);
  // A pattern given replaces the default, bringing back what only it left out.
  EXPECT_EQ(points({{"filesystem.mount-points-exclude", "^/(mnt|run|dead)"}}),
            (std::vector<std::string>{"/", "/var/lib/docker/overlay2/x"}));
  EXPECT_EQ(points({{"filesystem.fs-types-exclude", "^(tmpfs|fuse\\..*)$"}}), (std::vector<std::string>{"/", "/snap/core"}));
}

}  // namespace
