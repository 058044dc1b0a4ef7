#include "system_info_core/container.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "test_support.hpp"

namespace {

using namespace system_info_core;
using test_support::fixture_root;

constexpr long kHz = 100;

// Whole readings of fixture machines, each figure from the file the kernel
// keeps it in.
TEST(ReadContainerInfo, WholeReadings) {
  const struct {
    const char* fixture;
    ContainerInfo expected;
  } cases[] = {
      // A v2 pod: the leaf unlimited, the pod's group limiting CPU and memory,
      // the slice above it the processes; throttling and failures counted at
      // the pod.
      {"container-v2",
       {.cgroup_version = 2,
        .path = "/kubepods.slice/pod1/ctr",
        .cpu = ContainerCpu{.limit = 1.5,
                            .quota_micros = 150000,
                            .period_micros = 100000,
                            .cpuset_cpus = 4,
                            .usage_nanos = 5000000000,
                            .user_nanos = 3000000000,
                            .system_nanos = 2000000000,
                            .periods = 100,
                            .throttled_periods = 30,
                            .throttled_nanos = 4500000000},
        .memory = ContainerMemory{.limit = 536870912,
                                  .usage = 300000000,
                                  .working_set = 240000000,
                                  .rss = 200000000,
                                  .cache = 90000000,
                                  .swap = 4096,
                                  .peak = 350000000,
                                  .failcnt = 5,
                                  .oom_kills = 1},
        .pids = ContainerPids{12, 50},
        .pressure = ContainerPressure{ContainerPsi{1490000, 250000, 12.5, 8.0, 2.25}, ContainerPsi{0, 0, 0, 0, 0},
                                      ContainerPsi{70000, 40000, 0.3, 0.1, 0.02}}}},
      // What a machine with the controllers enabled cannot show: no cpu
      // controller (cpu.stat without its throttling keys, no cpu.max), no
      // memory.stat, no limits at all, PSI without a full line.
      {"container-v2-bare",
       [] {
         ContainerInfo e;
         e.cgroup_version = 2;
         e.path = "/app.slice/app.service";
         ContainerCpu& cpu = e.cpu.emplace();
         cpu.usage_nanos = 1000000;
         cpu.user_nanos = 600000;
         cpu.system_nanos = 400000;
         e.memory.emplace().usage = 8192;
         e.pressure = ContainerPressure{ContainerPsi{123456, std::nullopt, 1.5, 0.5, 0.1}, std::nullopt, std::nullopt};
         return e;
       }()},
      // Docker on v1: each hierarchy bound at the container's own group, so
      // the limit set above it shows only as memory.stat's hierarchical
      // limit; user and system time only in clock ticks.
      {"container-v1-docker",
       {.cgroup_version = 1,
        .path = "/docker/abc",
        .cpu = ContainerCpu{.limit = 2.0,
                            .quota_micros = 200000,
                            .period_micros = 100000,
                            .cpuset_cpus = 3,
                            .usage_nanos = 7000000000,
                            .user_nanos = 4000000000,
                            .system_nanos = 2000000000,
                            .periods = 10,
                            .throttled_periods = 2,
                            .throttled_nanos = 300000000},
        .memory = ContainerMemory{.limit = 268435456,
                                  .usage = 104857600,
                                  .working_set = 83886080,
                                  .rss = 52428800,
                                  .cache = 41943040,
                                  .swap = 0,
                                  .peak = 209715200,
                                  .failcnt = 3,
                                  .oom_kills = 2},
        .pids = ContainerPids{5, std::nullopt},
        .pressure = ContainerPressure{ContainerPsi{10, 0, 0, 0, 0}, std::nullopt, std::nullopt}}},
  };
  for (const auto& c : cases) {
    auto info = read_container_info(fixture_root(c.fixture), kHz);
    ASSERT_TRUE(info) << c.fixture;
    EXPECT_EQ(*info, c.expected) << c.fixture;
  }
}

// A hybrid host whose controllers put the process in different groups: the
// path is the memory controller's, each figure its own controller's, the
// v1 quota on the parent only and its throttling counted there.
TEST(ReadContainerInfo, HybridPathsDifferPerController) {
  auto info = read_container_info(fixture_root("container-hybrid-paths"), kHz);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->cgroup_version, 1u);
  EXPECT_EQ(info->path, "/mem/app");
  ASSERT_TRUE(info->cpu);
  EXPECT_EQ(info->cpu->limit, 1.5);
  EXPECT_EQ(info->cpu->periods, 22u);
  EXPECT_EQ(info->cpu->throttled_periods, 22u);
  EXPECT_EQ(info->cpu->throttled_nanos, 4740000000u);
  EXPECT_EQ(info->cpu->usage_nanos, 3300000000u) << "cpuacct's, not the unified group's cpu.stat";
  EXPECT_EQ(info->cpu->user_nanos, 3000000000u) << "usage_user before cpuacct.stat";
  EXPECT_EQ(info->cpu->system_nanos, 300000000u);
  EXPECT_EQ(info->cpu->cpuset_cpus, std::nullopt);
  ASSERT_TRUE(info->memory);
  EXPECT_EQ(info->memory->limit, 536870912u);
  EXPECT_EQ(info->memory->failcnt, 1407u);
  EXPECT_EQ(info->memory->working_set, 0u) << "inactive file above usage floors at 0";
  EXPECT_EQ(info->memory->oom_kills, std::nullopt);
  EXPECT_EQ(info->pids, std::nullopt);
  ASSERT_TRUE(info->pressure);
  EXPECT_EQ(info->pressure->memory, (ContainerPsi{2000000, 1000000, 4.0, 1.0, 0.2}));
  EXPECT_EQ(info->pressure->cpu, std::nullopt);
}

TEST(ReadContainerInfo, NoneWithoutAGroupOrAnythingToRead) {
  EXPECT_EQ(read_container_info(fixture_root("empty"), kHz), std::nullopt);
  const struct {
    const char* label;
    const char* self;
    const char* mounts;
  } cases[] = {
      {"no mounted hierarchy", "0::/app\n", "22 1 0:21 / /proc rw - proc proc rw\n"},
      {"the group's directory missing", "0::/app\n", "30 23 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
      {"empty /proc/self/cgroup", "", "30 23 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"},
  };
  for (const auto& c : cases) {
    test_support::TempTree tree;
    tree.write("/proc/self/cgroup", c.self);
    tree.write("/proc/self/mountinfo", c.mounts);
    EXPECT_EQ(read_container_info(tree.root(), kHz), std::nullopt) << c.label;
  }
}

// The limits take the least on the path; a broken file on the way is passed over.
TEST(ReadContainerInfo, MemoryAndPidsLimitsTakeTheLeast) {
  const struct {
    const char* label;
    const char* leaf;
    const char* parent;
    std::optional<uint64_t> limit;
    std::optional<uint64_t> failcnt;
  } cases[] = {
      {"the leaf's", "100\n", "200\n", 100, 1},
      {"the parent's", "max\n", "200\n", 200, 2},
      {"a broken leaf file", "1O0\n", "200\n", 200, 2},
      {"none", "max\n", "max\n", std::nullopt, 1},
  };
  for (const auto& c : cases) {
    test_support::TempTree tree;
    tree.write("/proc/self/cgroup", "0::/pod/ctr\n");
    tree.write("/proc/self/mountinfo", "30 23 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n");
    tree.write("/sys/fs/cgroup/pod/ctr/memory.max", c.leaf);
    tree.write("/sys/fs/cgroup/pod/ctr/memory.events", "max 1\noom_kill 0\n");
    tree.write("/sys/fs/cgroup/pod/ctr/pids.max", c.leaf);
    tree.write("/sys/fs/cgroup/pod/memory.max", c.parent);
    tree.write("/sys/fs/cgroup/pod/memory.events", "max 2\noom_kill 0\n");
    tree.write("/sys/fs/cgroup/pod/pids.max", c.parent);
    auto info = read_container_info(tree.root(), kHz);
    ASSERT_TRUE(info && info->memory) << c.label;
    EXPECT_EQ(info->memory->limit, c.limit) << c.label;
    EXPECT_EQ(info->memory->failcnt, c.failcnt) << c.label;
    // Without pids.current, an unlimited group has no pids figure at all.
    EXPECT_EQ(info->pids ? info->pids->limit : std::nullopt, c.limit) << c.label;
    EXPECT_EQ(info->pids.has_value(), c.limit.has_value()) << c.label;
  }
}

// A broken or hostile file leaves its own figure out and nothing else.
TEST(ReadContainerInfo, BrokenFilesLeaveOnlyTheirFigureOut) {
  using namespace std::string_literals;
  const std::string past = "18446744073709551616";
  const struct {
    const char* label;
    std::string file, text;
    std::optional<uint64_t> ContainerMemory::*member;  // the figure that must be gone; others stay
  } cases[] = {
      {"usage past 64 bits", "memory.current", past + "\n", &ContainerMemory::usage},
      {"usage with a NUL", "memory.current",
       "30\0"
       "0\n"s,
       &ContainerMemory::usage},
      {"usage negative", "memory.current", "-1\n", &ContainerMemory::usage},
      {"usage empty", "memory.current", "", &ContainerMemory::usage},
      {"memory.events cut short", "memory.events", "max\noom_kill", &ContainerMemory::failcnt},
      {"the peak a directory", "memory.peak/", "", &ContainerMemory::peak},
  };
  for (const auto& c : cases) {
    test_support::TempTree tree;
    tree.write("/proc/self/cgroup", "0::/ctr\n");
    tree.write("/proc/self/mountinfo", "30 23 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n");
    const std::string dir = "/sys/fs/cgroup/ctr/";
    tree.write(dir + "memory.current", "300\n");
    tree.write(dir + "memory.peak", "400\n");
    tree.write(dir + "memory.max", "1000\n");
    tree.write(dir + "memory.events", "max 2\noom_kill 1\n");
    if (c.file.ends_with('/')) {
      std::filesystem::remove(tree.path(dir + c.file.substr(0, c.file.size() - 1)));
      tree.mkdir(dir + c.file);
    } else {
      tree.write(dir + c.file, c.text);
    }
    auto info = read_container_info(tree.root(), kHz);
    ASSERT_TRUE(info && info->memory) << c.label;
    ContainerMemory expected{1000, 300, std::nullopt, std::nullopt, std::nullopt, std::nullopt, 400, 2, 1};
    expected.*(c.member) = std::nullopt;
    if (c.member == &ContainerMemory::failcnt) expected.oom_kills = std::nullopt;
    EXPECT_EQ(*info->memory, expected) << c.label;
  }
}

// A group directory whose name needs escaping in mountinfo, and a process in
// the hierarchy's root group: the root's own files (v2 keeps no limits
// there) give an unlimited report, not none.
TEST(ReadContainerInfo, EscapedMountPointAndTheRootGroup) {
  test_support::TempTree tree;
  tree.write("/proc/self/cgroup", "0::/\n");
  tree.write("/proc/self/mountinfo", "30 23 0:26 / /run/my\\040cgroups rw - cgroup2 cgroup2 rw\n");
  tree.write("/run/my cgroups/cpu.stat", "usage_usec 7\nuser_usec 4\nsystem_usec 3\n");
  tree.write("/run/my cgroups/memory.stat", "anon 1\nfile 2\ninactive_file 1\n");
  auto info = read_container_info(tree.root(), kHz);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->path, "/");
  ASSERT_TRUE(info->cpu);
  EXPECT_EQ(info->cpu->usage_nanos, 7000u);
  EXPECT_EQ(info->cpu->limit, std::nullopt);
  ASSERT_TRUE(info->memory);
  EXPECT_EQ(info->memory->rss, 1u);
  EXPECT_EQ(info->memory->limit, std::nullopt);
  EXPECT_EQ(info->memory->working_set, std::nullopt) << "no usage to subtract from";
}

}  // namespace
