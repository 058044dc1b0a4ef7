/*
 * Checks how a container reading is turned into metric families, from hand-built values and from a
 * fixture tree. limited() supplies a filled-in ContainerInfo, the tests blank parts of it or build
 * a sparse one, and container_families() renders it. series() then flattens the families into a
 * map, so a whole export can be compared at once. The last test goes through read_container() and
 * collect_container() instead, which adds the question of whether the process sits below the root
 * group.
 */
#include "metrics/collectors/container.hpp"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "test_support.hpp"

namespace {

using namespace system_info_core;
using namespace system_info_core::metrics;

// name -> "type labels=value" of the family's one series.
std::map<std::string, std::string> series(const std::vector<Family>& families) {
  // These checks are EXPECT because the ASSERT macros need a function returning void. A family
  // without samples is therefore reported here and then throws at samples.at(0).
  std::map<std::string, std::string> out;
  for (const Family& f : families) {
    EXPECT_EQ(f.samples.size(), 1u) << f.name;
    EXPECT_FALSE(f.help.empty()) << f.name;
    EXPECT_EQ(out.count(f.name), 0u) << f.name << " written twice";
    std::string line = f.type == Type::counter ? "counter" : "gauge";
    // Labels pair with names by position. A sample with fewer labels than names makes at() throw,
    // while surplus labels would go unnoticed.
    for (std::size_t i = 0; i < f.label_names.size(); ++i)
      line += " " + f.label_names[i] + "=" + f.samples.at(0).labels.at(i);
    out[f.name] = line + " " + f.samples.at(0).value;
  }
  return out;
}

// One quota-limited v1 reading shared by the first two tests, so changing a figure here changes
// what both expect.
ContainerInfo limited() {
  ContainerInfo info;
  info.cgroup_version = 1;
  info.path = "/process_api/job";
  // Positional, in the order limit, quota, period, cpuset, usage, user, system, periods, throttled
  // periods, throttled time. Times are nanoseconds and come out as seconds: 3300000000 becomes 3.3
  // and 4740000000 becomes 4.74.
  info.cpu = ContainerCpu{1.5, 150000, 100000, 4, 3300000000, 3000000000, 300000000, 22, 22, 4740000000};
  info.memory = ContainerMemory{536870912, 360902656, 300000000, 314572800, 41943040, 0, 400000000, 1407, 1};
  // The order is limit, usage, working set, rss, cache, swap, peak, failcnt, oom kills. The swap
  // of 0 is a known figure and so must still produce a series.
  info.pressure = ContainerPressure{ContainerPsi{1490000, std::nullopt, 1, 2, 3},
                                    ContainerPsi{2000000, 1000000, 0, 0, 0}, std::nullopt};
  return info;
}

// Comparing the whole map also catches a series too many: the cpuset size, the pressure averages
// and the absent stalled total of the CPU are set or left out above and must not appear.
TEST(ContainerFamilies, CadvisorNamesUnitsAndTheGroupsId) {
  const std::map<std::string, std::string> expected = {
      {"container_cpu_usage_seconds_total", "counter id=/process_api/job cpu=total 3.3"},
      {"container_cpu_user_seconds_total", "counter id=/process_api/job 3"},
      {"container_cpu_system_seconds_total", "counter id=/process_api/job 0.3"},
      {"container_cpu_cfs_periods_total", "counter id=/process_api/job 22"},
      {"container_cpu_cfs_throttled_periods_total", "counter id=/process_api/job 22"},
      {"container_cpu_cfs_throttled_seconds_total", "counter id=/process_api/job 4.74"},
      {"container_spec_cpu_quota", "gauge id=/process_api/job 150000"},
      {"container_spec_cpu_period", "gauge id=/process_api/job 100000"},
      {"container_memory_usage_bytes", "gauge id=/process_api/job 360902656"},
      {"container_memory_working_set_bytes", "gauge id=/process_api/job 300000000"},
      {"container_memory_rss", "gauge id=/process_api/job 314572800"},
      {"container_memory_cache", "gauge id=/process_api/job 41943040"},
      {"container_memory_swap", "gauge id=/process_api/job 0"},
      {"container_memory_max_usage_bytes", "gauge id=/process_api/job 400000000"},
      {"container_memory_failcnt", "gauge id=/process_api/job 1407"},
      {"container_spec_memory_limit_bytes", "gauge id=/process_api/job 536870912"},
      {"container_oom_events_total", "counter id=/process_api/job 1"},
      {"container_pressure_cpu_waiting_seconds_total", "counter id=/process_api/job 1.49"},
      {"container_pressure_memory_waiting_seconds_total", "counter id=/process_api/job 2"},
      {"container_pressure_memory_stalled_seconds_total", "counter id=/process_api/job 1"},
  };
  EXPECT_EQ(series(container_families(limited())), expected);
}

// Unlimited: the memory limit is 0 as cAdvisor writes it, and no quota or
// CFS series at all, though the kernel keeps the counts.
TEST(ContainerFamilies, UnlimitedWritesLimitZeroAndNoQuotaSeries) {
  // The period and throttling counts from limited() stay set, so their series can vanish only
  // because the limit, quota and period are gone.
  ContainerInfo info = limited();
  info.cpu->limit.reset();
  info.cpu->quota_micros.reset();
  info.cpu->period_micros.reset();
  info.memory->limit.reset();
  const auto out = series(container_families(info));
  EXPECT_EQ(out.at("container_spec_memory_limit_bytes"), "gauge id=/process_api/job 0");
  for (const char* name : {"container_spec_cpu_quota", "container_spec_cpu_period", "container_cpu_cfs_periods_total",
                           "container_cpu_cfs_throttled_periods_total", "container_cpu_cfs_throttled_seconds_total"})
    EXPECT_EQ(out.count(name), 0u) << name;
  EXPECT_EQ(out.count("container_cpu_usage_seconds_total"), 1u);
}

// A figure the reading lacks writes no series; without a memory group not
// even the limit's 0.
TEST(ContainerFamilies, MissingFiguresWriteNothing) {
  ContainerInfo info;
  info.path = "/";
  info.cpu = ContainerCpu{};
  // One nanosecond is the smallest step, and the expected 0.000000001 shows that the conversion to
  // seconds keeps all nine decimals.
  info.cpu->usage_nanos = 1;
  EXPECT_EQ(series(container_families(info)),
            (std::map<std::string, std::string>{
                {"container_cpu_usage_seconds_total", "counter id=/ cpu=total 0.000000001"}}));
  // An engaged but empty memory group is enough for the limit's 0, in contrast to the comparison
  // above, where memory is absent.
  info.memory = ContainerMemory{};
  EXPECT_EQ(series(container_families(info)).at("container_spec_memory_limit_bytes"), "gauge id=/ 0");
}

// The table's row: a group below the root writes its families; no group
// writes none, and the root group is below nothing.
TEST(ContainerFamilies, TheCollectorRowReadsTheGroupUnderItsRoot) {
  const ContainerReading pod = read_container(test_support::fixture_root("container-v2"));
  EXPECT_TRUE(pod.below_root());
  const auto out = series(collect_container(pod));
  // The limit is set on the parent group, yet the id is the leaf's path.
  EXPECT_EQ(out.at("container_spec_memory_limit_bytes"), "gauge id=/kubepods.slice/pod1/ctr 536870912");
  EXPECT_EQ(out.at("container_cpu_cfs_throttled_seconds_total"), "counter id=/kubepods.slice/pod1/ctr 4.5");
  EXPECT_EQ(out.at("container_pressure_cpu_stalled_seconds_total"), "counter id=/kubepods.slice/pod1/ctr 0.25");
  const ContainerReading none = read_container(test_support::fixture_root("empty"));
  EXPECT_FALSE(none.below_root());
  EXPECT_TRUE(collect_container(none).empty());
  // Here a group was found, unlike the empty fixture, and the path "/" alone makes below_root()
  // false.
  const ContainerReading root{ContainerInfo{2, "/", {}, {}, {}, {}}};
  EXPECT_FALSE(root.below_root());
}

}  // namespace
