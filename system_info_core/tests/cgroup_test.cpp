/*
 * Tests how the process's CPU limit is derived from cgroup files. /proc/self/cgroup names the
 * group and mountinfo says where its hierarchy is mounted; joining the two gives a directory, or a
 * chain of directories up to the mount point, whose quota files are then read. The smallest quota
 * on that chain, rounded up to whole CPUs and capped at the schedulable count, is the limit.
 * Parsers are tested on strings, the full path on fixture and temporary trees, and the cached
 * per-process figure under many threads.
 */
#include "platform/cgroup.hpp"

#include "platform/affinity.hpp"

#include <gtest/gtest.h>

#include <latch>
#include <optional>
#include <thread>
#include <vector>

#include "test_support.hpp"

namespace {

using namespace system_info_core::platform;

// The fourth field is the mount's root inside the hierarchy and the fifth the mount point. The
// filesystem type follows the lone "-", since the number of optional fields before it varies.
constexpr std::string_view kV2Mount =
    "30 23 0:26 / /sys/fs/cgroup rw,nosuid,nodev,noexec,relatime shared:4 - cgroup2 cgroup2 rw,nsdelegate\n";
// A hybrid layout: v1 hierarchies name their controllers in the last field, and the cgroup2 mount
// sits beside them under unified.
constexpr std::string_view kHybridMounts =
    "32 23 0:29 / /sys/fs/cgroup rw,relatime - tmpfs tmpfs rw,mode=755\n"
    "33 32 0:30 / /sys/fs/cgroup/cpu,cpuacct rw,relatime shared:7 master:3 - cgroup cgroup rw,cpu,cpuacct\n"
    "35 32 0:32 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n"
    "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n";

struct LocateCase {
  const char* label;
  std::string_view cgroup;
  std::string_view mountinfo;
  std::optional<CgroupDir> expected;
};

// The directory is the mount point plus the part of the group path below the mount's root: group
// /kubepods/pod7/ctr/worker under root /kubepods/pod7/ctr gives /sys/fs/cgroup/worker. The prefix
// must end at a slash, so ctr2 is not inside ctr. Controller names are matched whole, so cpuset
// and cpuacct don't pass for cpu. Mountinfo writes a blank as \040, which has to be decoded before
// paths are compared or joined.
TEST(FindCpuCgroup, Table) {
  using V = CgroupVersion;
  const LocateCase cases[] = {
      {"v2 root group", "0::/\n", kV2Mount, CgroupDir{V::v2, "/sys/fs/cgroup"}},
      {"v2 nested group", "0::/user.slice/app.scope\n", kV2Mount,
       CgroupDir{V::v2, "/sys/fs/cgroup/user.slice/app.scope"}},
      {"v1 hierarchy holding cpu among others", "4:cpuset:/a\n3:cpu,cpuacct:/a/b\n", kHybridMounts,
       CgroupDir{V::v1, "/sys/fs/cgroup/cpu,cpuacct/a/b"}},
      {"hybrid: v1 cpu wins over v2", "3:cpu,cpuacct:/app\n0::/app\n", kHybridMounts,
       CgroupDir{V::v1, "/sys/fs/cgroup/cpu,cpuacct/app"}},
      {"hybrid without a mounted cpu hierarchy falls back to v2", "3:cpu,cpuacct:/app\n0::/app\n",
       "42 32 0:39 / /sys/fs/cgroup/unified rw,relatime - cgroup2 cgroup2 rw\n",
       CgroupDir{V::v2, "/sys/fs/cgroup/unified/app"}},
      {"cpuset and cpuacct are not cpu", "4:cpuset:/a\n2:cpuacct:/a\n", kHybridMounts, std::nullopt},
      {"mount root is the group itself", "0::/kubepods/pod7/ctr\n",
       "30 23 0:26 /kubepods/pod7/ctr /sys/fs/cgroup rw - cgroup2 cgroup rw\n", CgroupDir{V::v2, "/sys/fs/cgroup"}},
      {"group below a mount root that is not /", "0::/kubepods/pod7/ctr/worker\n",
       "30 23 0:26 /kubepods/pod7/ctr /sys/fs/cgroup rw - cgroup2 cgroup rw\n",
       CgroupDir{V::v2, "/sys/fs/cgroup/worker"}},
      {"a sibling whose name extends the root is outside it", "0::/kubepods/pod7/ctr2\n",
       "30 23 0:26 /kubepods/pod7/ctr /sys/fs/cgroup rw - cgroup2 cgroup rw\n", std::nullopt},
      {"group outside the namespace's view", "0::/../other\n", kV2Mount, std::nullopt},
      {"escaped blank in the mount point", "0::/a\n", "30 23 0:26 / /mnt/my\\040cgroups rw - cgroup2 cgroup2 rw\n",
       CgroupDir{V::v2, "/mnt/my cgroups/a"}},
      {"escaped blank in the mount root", "0::/my group/x\n",
       "30 23 0:26 /my\\040group /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n", CgroupDir{V::v2, "/sys/fs/cgroup/x"}},
      {"no optional fields", "0::/a\n", "30 23 0:26 / /sys/fs/cgroup rw - cgroup2 none rw\n",
       CgroupDir{V::v2, "/sys/fs/cgroup/a"}},
      {"v2 group without a cgroup2 mount", "0::/a\n", "22 1 0:21 / /proc rw - proc proc rw\n", std::nullopt},
      {"a line cut short in mountinfo", "0::/a\n", "30 23 0:26 / /sys/fs/cgroup rw shared:4\n", std::nullopt},
      {"empty", "", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_cpu_cgroup(c.cgroup, c.mountinfo), c.expected) << c.label;
}

struct QuotaCase {
  const char* label;
  std::string_view text;
  std::optional<CpuQuota> expected;
};

// "max" and malformed text give the same empty result, so a caller can't tell "unlimited" from
// "unreadable" here. A blank first line isn't skipped in search of a good one.
TEST(ParseCpuMax, Table) {
  const QuotaCase cases[] = {
      {"quota and period", "150000 100000\n", CpuQuota{150000, 100000}},
      {"unlimited", "max 100000\n", std::nullopt},
      {"period missing", "150000\n", std::nullopt},
      {"only the first line", "\n150000 100000\n", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_cpu_max(c.text), c.expected) << c.label;
}

// 150000 / 100000 is 1.5 and gives 2, and a quota of 1 still gives a whole CPU. A zero period
// would divide by zero and a zero quota would mean no CPU, so both give none. The last case shows
// that the result keeps all 64 bits; capping is left to compute_cpu_limit().
TEST(CpuLimit, RoundsUpAndRejectsZero) {
  EXPECT_EQ(cpu_limit({150000, 100000}), 2u);
  EXPECT_EQ(cpu_limit({100000, 100000}), 1u);
  EXPECT_EQ(cpu_limit({1, 100000}), 1u);
  EXPECT_EQ(cpu_limit({800000, 100000}), 8u);
  EXPECT_EQ(cpu_limit({150000, 0}), std::nullopt);
  EXPECT_EQ(cpu_limit({0, 100000}), std::nullopt);
  EXPECT_EQ(cpu_limit({UINT64_MAX, 1}), UINT64_MAX);
}

TEST(ComputeCpuLimit, Fixtures) {
  using test_support::fixture_root;
  EXPECT_EQ(compute_cpu_limit(fixture_root("cgroup-v1-docker"), 8), 2u);
  EXPECT_EQ(compute_cpu_limit(fixture_root("cgroup-v2-nested"), 8), 2u);
  EXPECT_EQ(compute_cpu_limit(fixture_root("cgroup-v2-subtree-mount"), 8), 1u);
  // The same tree is used twice: its quota alone gives 3, so only the second argument can bring
  // the next result down to 2.
  EXPECT_EQ(compute_cpu_limit(fixture_root("cgroup-hybrid"), 8), 3u);
  EXPECT_EQ(compute_cpu_limit(fixture_root("cgroup-hybrid"), 2), 2u) << "capped at the schedulable count";
  EXPECT_EQ(compute_cpu_limit(fixture_root("empty"), 8), std::nullopt);
}

struct FileCase {
  const char* label;
  std::vector<std::pair<std::string_view, std::string_view>> files;
  std::optional<uint32_t> expected;
};

// Runs the whole path from /proc/self files to the limit. A missing or unusable control file gives
// none, the same as no quota. In the last case 1600000 / 100000 is 16, capped at the 8 CPUs passed
// in.
TEST(ComputeCpuLimit, ControlFiles) {
  const FileCase cases[] = {
      {"v2 1.5 CPUs", {{"cpu.max", "150000 100000\n"}}, 2},
      {"v2 unlimited", {{"cpu.max", "max 100000\n"}}, std::nullopt},
      {"v2 period 0", {{"cpu.max", "150000 0\n"}}, std::nullopt},
      {"v2 file missing", {}, std::nullopt},
      {"v1 1.5 CPUs", {{"cpu.cfs_quota_us", "150000\n"}, {"cpu.cfs_period_us", "100000\n"}}, 2},
      {"v1 quota -1", {{"cpu.cfs_quota_us", "-1\n"}, {"cpu.cfs_period_us", "100000\n"}}, std::nullopt},
      {"v1 period 0", {{"cpu.cfs_quota_us", "150000\n"}, {"cpu.cfs_period_us", "0\n"}}, std::nullopt},
      {"v1 period missing", {{"cpu.cfs_quota_us", "150000\n"}}, std::nullopt},
      {"above the CPU count", {{"cpu.max", "1600000 100000\n"}}, 8},
  };
  for (const auto& c : cases) {
    // The first file's name picks the layout. A case with no files counts as v2, so the check for
    // emptiness has to come before front().
    const bool v1 = !c.files.empty() && c.files.front().first.starts_with("cpu.cfs");
    // Built anew for each case, so control files of an earlier case can't supply a limit to a
    // later one.
    test_support::TempTree tree;
    // In the v1 layout the process also has a v2 entry at the root, so the cpu hierarchy has to be
    // chosen over it.
    tree.write("/proc/self/cgroup", v1 ? "1:cpu:/job\n0::/\n" : "0::/job\n");
    tree.write("/proc/self/mountinfo", v1 ? kHybridMounts : kV2Mount);
    std::string dir = v1 ? "/sys/fs/cgroup/cpu,cpuacct/job/" : "/sys/fs/cgroup/job/";
    // Created apart from the files, so that "v2 file missing" tests a group directory that exists
    // without cpu.max.
    tree.mkdir(dir);
    for (const auto& [name, text] : c.files) tree.write(dir + std::string(name), text);
    EXPECT_EQ(compute_cpu_limit(tree.root(), 8), c.expected) << c.label;
  }
}

TEST(ProcessCpuLimit, WorkedOutOnceUnderContention) {
  // CTest runs each test in a process of its own; run with the whole binary,
  // an earlier test may already have worked the limit out, and the threads
  // below would then only read it.
  if (process_cpu_limit_computations() != 0) GTEST_SKIP() << "the limit was worked out before this test";
  // One row per thread, allocated in advance, so the threads store their results without sharing
  // an element or resizing anything.
  std::vector<std::vector<std::optional<uint32_t>>> seen(32, std::vector<std::optional<uint32_t>>(50));
  // Holds all 32 threads until the last one arrives, so that their first calls compete for the
  // computation.
  std::latch start(static_cast<std::ptrdiff_t>(seen.size()));
  std::vector<std::thread> threads;
  for (auto& slots : seen)
    threads.emplace_back([&slots, &start] {
      start.arrive_and_wait();
      for (auto& slot : slots) slot = process_cpu_limit();
    });
  for (auto& t : threads) t.join();
  // One computation must serve all 32 * 50 calls.
  EXPECT_EQ(process_cpu_limit_computations(), 1u);
  // Every thread, on every call, saw the one figure the computation gives.
  const auto expected = compute_cpu_limit(system_info_core::Root::system(), schedulable_cpu_count());
  for (const auto& slots : seen)
    for (const auto& limit : slots) EXPECT_EQ(limit, expected);
  // The direct compute_cpu_limit() call above must leave the count alone: it counts computations
  // made for the cached figure only.
  EXPECT_EQ(process_cpu_limit_computations(), 1u);
}

}  // namespace

namespace {

// A chain holds the version, the group path and the directories from the group up to the mount
// point, nearest first. Each controller follows its own v1 hierarchy if that is mounted and falls
// back to the unified one otherwise; an empty controller name asks for the unified one directly.
TEST(FindCgroupChain, EachControllerItsOwnHierarchyAndItsAncestors) {
  constexpr std::string_view kSelf = "4:memory:/mem/app\n2:cpuacct:/acct/app\n1:cpu:/cpu/app\n0::/uni/app\n";
  constexpr std::string_view kMounts =
      "33 32 0:30 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"
      "36 32 0:33 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
      "42 32 0:39 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n";
  using V = CgroupVersion;
  // Later mounts can hide earlier ones. With mount 68 over 36 at the same point, only the subtree
  // /job/leaf is visible, so the chain is the mount point alone. The tmpfs, mount 70, covers
  // /sys/fs/cgroup and all below it, so the memory hierarchy is taken from mount 71 instead. A
  // mount further down, such as job/sub, hides neither the group nor its ancestors. A root like
  // /../.. can't be matched to a group path and gives none.
  const struct {
    const char* label;
    std::string_view self, mounts, controller;
    std::optional<CgroupChain> expected;
  } cases[] = {
      {"v1 memory", kSelf, kMounts, "memory",
       CgroupChain{
           V::v1, "/mem/app", {"/sys/fs/cgroup/memory/mem/app", "/sys/fs/cgroup/memory/mem", "/sys/fs/cgroup/memory"}}},
      {"v1 cpu", kSelf, kMounts, "cpu",
       CgroupChain{V::v1, "/cpu/app", {"/sys/fs/cgroup/cpu/cpu/app", "/sys/fs/cgroup/cpu/cpu", "/sys/fs/cgroup/cpu"}}},
      {"cpuacct not mounted: the unified group", kSelf, kMounts, "cpuacct",
       CgroupChain{V::v2,
                   "/uni/app",
                   {"/sys/fs/cgroup/unified/uni/app", "/sys/fs/cgroup/unified/uni", "/sys/fs/cgroup/unified"}}},
      {"the unified hierarchy alone", kSelf, kMounts, "",
       CgroupChain{V::v2,
                   "/uni/app",
                   {"/sys/fs/cgroup/unified/uni/app", "/sys/fs/cgroup/unified/uni", "/sys/fs/cgroup/unified"}}},
      {"a subtree bind shows nothing above its root", "0::/kubepods/pod7/ctr/worker\n",
       "30 23 0:26 /kubepods/pod7/ctr /sys/fs/cgroup rw - cgroup2 cgroup rw\n", "memory",
       CgroupChain{V::v2, "/kubepods/pod7/ctr/worker", {"/sys/fs/cgroup/worker", "/sys/fs/cgroup"}}},
      {"the group at the mount point", "0::/\n", "30 23 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n", "pids",
       CgroupChain{V::v2, "/", {"/sys/fs/cgroup"}}},
      {"a hierarchy mounted at /", "0::/a/b\n", "30 23 0:26 / / rw - cgroup2 cgroup2 rw\n", "memory",
       CgroupChain{V::v2, "/a/b", {"/a/b", "/a", "/"}}},
      {"a subtree bound over the hierarchy covers its first mount", "4:memory:/job/leaf\n",
       "36 32 0:33 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
       "68 36 0:33 /job/leaf /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n",
       "memory", CgroupChain{V::v1, "/job/leaf", {"/sys/fs/cgroup/memory"}}},
      {"a tmpfs over the parent directory covers every hierarchy below it", "4:memory:/job\n",
       "36 32 0:33 / /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n"
       "70 23 0:50 / /sys/fs/cgroup rw - tmpfs tmpfs rw\n"
       "71 70 0:33 / /mnt/my\\040cgroups/memory rw - cgroup cgroup rw,memory\n",
       "memory", CgroupChain{V::v1, "/job", {"/mnt/my cgroups/memory/job", "/mnt/my cgroups/memory"}}},
      {"a mount below the hierarchy's mount point covers nothing", "0::/job\n",
       "30 23 0:26 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
       "31 30 0:27 / /sys/fs/cgroup/job/sub rw - tmpfs tmpfs rw\n",
       "", CgroupChain{V::v2, "/job", {"/sys/fs/cgroup/job", "/sys/fs/cgroup"}}},
      {"a mount root above the namespace's root is not followed", "4:memory:/\n",
       "55 51 0:33 /../.. /sys/fs/cgroup/memory rw - cgroup cgroup rw,memory\n", "memory", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_cgroup_chain(c.self, c.mounts, c.controller), c.expected) << c.label;
}

// The quota that binds is the smallest on the path, wherever it sits; the
// count of whole CPUs rounds it up as before.
TEST(ComputeCpuLimit, TheLeastQuotaUpTheHierarchy) {
  // Quotas compare as quota over period: 300000 / 200000 is 1.5 and beats the parent's 100000 /
  // 50000, which is 2, although its first number is larger. A group without cpu.max doesn't end
  // the walk, so 250000 / 100000 on the top alone still binds and rounds up to 3.
  const struct {
    const char* label;
    std::string_view leaf, parent, top;  // cpu.max of each; empty: no file
    std::optional<uint32_t> cores;
    // Index into the chain's directories: 0 is the leaf, 1 its parent and 2 the mount point. It is
    // not checked when no quota binds.
    std::size_t level;
  } cases[] = {
      {"on the leaf", "150000 100000\n", "max 100000\n", "", 2, 0},
      {"on the parent only", "max 100000\n", "150000 100000\n", "", 2, 1},
      {"on the top only, the groups below without the file", "", "", "250000 100000\n", 3, 2},
      {"the parent's smaller than the leaf's", "400000 100000\n", "150000 100000\n", "800000 100000\n", 2, 1},
      {"compared as fractions, not by quota alone", "300000 200000\n", "100000 50000\n", "", 2, 0},
      {"nowhere", "max 100000\n", "max 100000\n", "", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    test_support::TempTree tree;
    tree.write("/proc/self/cgroup", "0::/pod/ctr\n");
    tree.write("/proc/self/mountinfo", kV2Mount);
    // Made even when no case file goes into it, because an empty string leaves cpu.max out instead
    // of writing an empty file.
    tree.mkdir("/sys/fs/cgroup/pod/ctr");
    if (!c.leaf.empty()) tree.write("/sys/fs/cgroup/pod/ctr/cpu.max", c.leaf);
    if (!c.parent.empty()) tree.write("/sys/fs/cgroup/pod/cpu.max", c.parent);
    if (!c.top.empty()) tree.write("/sys/fs/cgroup/cpu.max", c.top);
    EXPECT_EQ(compute_cpu_limit(tree.root(), 8), c.cores) << c.label;
    // Built from the same text as the tree's /proc files, so the level found below refers to the
    // directories written above.
    auto chain = find_cgroup_chain("0::/pod/ctr\n", kV2Mount, "cpu");
    // Ends the test here, since *chain below needs a value.
    ASSERT_TRUE(chain);
    auto binding = read_binding_cpu_quota(tree.root(), *chain);
    // The rounded limit and the binding quota must agree on whether any limit exists.
    EXPECT_EQ(binding.has_value(), c.cores.has_value()) << c.label;
    if (binding) {
      EXPECT_EQ(binding->level, c.level) << c.label;
    }
  }
}

}  // namespace
