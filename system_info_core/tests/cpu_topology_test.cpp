/*
 * Checks how physical cores are counted from the sysfs topology lists of a given set of CPUs. CPUs
 * naming the same list share one core, and a single CPU without a usable list makes the whole
 * result 0, meaning unknown. The table builds a small tree per row, while the last test asks a
 * fixture about chosen CPUs.
 */
#include "platform/cpu_topology.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "test_support.hpp"

namespace {

using system_info_core::platform::count_topology_cores;

struct TopologyCase {
  const char* label;
  // Per CPU: core_cpus_list and thread_siblings_list; nullptr leaves the file out.
  std::vector<std::pair<const char*, const char*>> cpus;
  uint64_t expected;
};

TEST(CountTopologyCores, Table) {
  const TopologyCase cases[] = {
      {"one core per CPU", {{"0", "0"}, {"1", "1"}, {"2", "2"}, {"3", "3"}}, 4},
      // ThunderX2: four hardware threads per core, numbered a core count apart.
      {"SMT threads fold into their core",
       {{"0,2,4,6", "0,2,4,6"},
        {"1,3,5,7", "1,3,5,7"},
        {"0,2,4,6", "0,2,4,6"},
        {"1,3,5,7", "1,3,5,7"},
        {"0,2,4,6", "0,2,4,6"},
        {"1,3,5,7", "1,3,5,7"},
        {"0,2,4,6", "0,2,4,6"},
        {"1,3,5,7", "1,3,5,7"}},
       2},
      {"kernels before core_cpus_list: thread_siblings_list", {{nullptr, "0-1\n"}, {nullptr, "0-1\n"}}, 1},
      {"core_cpus_list first", {{"0", "0-1"}, {"1", "0-1"}}, 2},
      {"a CPU without topology: nothing to go by", {{"0", "0"}, {nullptr, nullptr}}, 0},
      {"an empty list: nothing to go by", {{"0", "0"}, {"\n", "\n"}}, 0},
      {"no CPUs", {}, 0},
  };
  for (const auto& c : cases) {
    test_support::TempTree tree;
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < c.cpus.size(); ++i) {
      const std::string dir = "/sys/devices/system/cpu/cpu" + std::to_string(i) + "/topology/";
      // A null entry leaves the file missing, whereas "\n" writes one with an empty list; both
      // must end in 0. When the two files disagree, as with "0" against "0-1", core_cpus_list
      // decides.
      if (c.cpus[i].first) tree.write(dir + "core_cpus_list", c.cpus[i].first);
      if (c.cpus[i].second) tree.write(dir + "thread_siblings_list", c.cpus[i].second);
      indices.push_back(i);
    }
    EXPECT_EQ(count_topology_cores(tree.root(), indices), c.expected) << c.label;
  }
}

TEST(CountTopologyCores, OnlyTheCpusAsked) {
  // CPUs 1 and 3 offline: /proc/cpuinfo lists 0 and 2, whose cores differ.
  auto root = test_support::fixture_root("cpu-arm64-raspberry-pi-4");
  const uint32_t online[] = {0, 2};
  EXPECT_EQ(count_topology_cores(root, online), 2u);
  // CPU 0 alone would count as 1, but CPU 4 has no topology, so the answer is 0 and not a partial
  // count.
  const uint32_t absent[] = {0, 4};
  EXPECT_EQ(count_topology_cores(root, absent), 0u);
}

}  // namespace
