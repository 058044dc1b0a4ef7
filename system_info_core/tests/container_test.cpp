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

// A v2 pod: the leaf unlimited, the pod's group limiting CPU and memory, the
// slice above it the processes; throttling and failures counted at the pod.
TEST(ReadContainerInfo, V2LimitsFromTheGroupsAbove) {
  auto info = read_container_info(fixture_root("container-v2"), kHz);
  ASSERT_TRUE(info);
  ContainerInfo expected;
  expected.cgroup_version = 2;
  expected.path = "/kubepods.slice/pod1/ctr";
  ContainerCpu& cpu = expected.cpu.emplace();
  cpu.limit = 1.5;
  cpu.quota_micros = 150000;
  cpu.period_micros = 100000;
  cpu.cpuset_cpus = 4;
  cpu.usage_nanos = 5000000000;
  cpu.user_nanos = 3000000000;
  cpu.system_nanos = 2000000000;
  cpu.periods = 100;
  cpu.throttled_periods = 30;
  cpu.throttled_nanos = 4500000000;
  ContainerMemory& memory = expected.memory.emplace();
  memory.limit = 536870912;
  memory.usage = 300000000;
  memory.working_set = 240000000;
  memory.rss = 200000000;
  memory.cache = 90000000;
  memory.swap = 4096;
  memory.peak = 350000000;
  memory.failcnt = 5;
  memory.oom_kills = 1;
  expected.pids = ContainerPids{12, 50};
  expected.pressure = ContainerPressure{ContainerPsi{1490000, 250000, 12.5, 8.0, 2.25}, ContainerPsi{0, 0, 0, 0, 0},
                                        ContainerPsi{70000, 40000, 0.3, 0.1, 0.02}};
  EXPECT_EQ(*info, expected);
}

// What a machine with the controllers enabled cannot show: no cpu
// controller (cpu.stat without its throttling keys, no cpu.max), no
// memory.stat, no limits at all, PSI without a full line.
TEST(ReadContainerInfo, V2FilesTheKernelLeavesOut) {
  auto info = read_container_info(fixture_root("container-v2-bare"), kHz);
  ASSERT_TRUE(info);
  ContainerInfo expected;
  expected.cgroup_version = 2;
  expected.path = "/app.slice/app.service";
  ContainerCpu& cpu = expected.cpu.emplace();
  cpu.usage_nanos = 1000000;
  cpu.user_nanos = 600000;
  cpu.system_nanos = 400000;
  expected.memory.emplace().usage = 8192;
  expected.pressure = ContainerPressure{ContainerPsi{123456, std::nullopt, 1.5, 0.5, 0.1}, std::nullopt, std::nullopt};
  EXPECT_EQ(*info, expected);
}

// Docker on v1: each hierarchy bound at the container's own group, so the
// limit set above it shows only as memory.stat's hierarchical limit; user
// and system time only in clock ticks.
TEST(ReadContainerInfo, V1SubtreeBinds) {
  auto info = read_container_info(fixture_root("container-v1-docker"), kHz);
  ASSERT_TRUE(info);
  ContainerInfo expected;
  expected.cgroup_version = 1;
  expected.path = "/docker/abc";
  ContainerCpu& cpu = expected.cpu.emplace();
  cpu.limit = 2.0;
  cpu.quota_micros = 200000;
  cpu.period_micros = 100000;
  cpu.cpuset_cpus = 3;
  cpu.usage_nanos = 7000000000;
  cpu.user_nanos = 4000000000;
  cpu.system_nanos = 2000000000;
  cpu.periods = 10;
  cpu.throttled_periods = 2;
  cpu.throttled_nanos = 300000000;
  ContainerMemory& memory = expected.memory.emplace();
  memory.limit = 268435456;
  memory.usage = 104857600;
  memory.working_set = 83886080;
  memory.rss = 52428800;
  memory.cache = 41943040;
  memory.swap = 0;
  memory.peak = 209715200;
  memory.failcnt = 3;
  memory.oom_kills = 2;
  expected.pids = ContainerPids{5, std::nullopt};
  expected.pressure = ContainerPressure{ContainerPsi{10, 0, 0, 0, 0}, std::nullopt, std::nullopt};
  EXPECT_EQ(*info, expected);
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

}  // namespace

namespace {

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
