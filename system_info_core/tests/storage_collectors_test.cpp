// The storage and NFS collectors where node_exporter's fixture tree does
// not show them: a machine without the source (no data, which node_exporter
// counts as an unsuccessful scrape but is nothing to warn about), and
// sources that do not read.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "metrics/collect.hpp"
#include "platform/proc_mdstat.hpp"
#include "test_support.hpp"

namespace {

using namespace system_info_core::metrics;
using system_info_core::platform::parse_mdstat;

Collection run_one(const system_info_core::Root& root, const std::string& collector) {
  CollectConfig config;
  config.root = root;
  config.collectors = std::vector<std::string>{collector};
  return collect_families(config, StatvfsAll([](auto targets) { return StatvfsFigures(targets.size()); }), 100);
}

const CollectorOutcome& outcome(const Collection& c) { return c.outcomes.at(0); }

TEST(StorageCollectors, AbsentSourceIsNoData) {
  struct Case {
    const char* collector;
    const char* reads;
  } cases[] = {
      {"mdadm", "/proc/mdstat"},
  };
  for (const auto& c : cases) {
    test_support::TempTree tree;
    tree.mkdir("/proc");
    const auto got = run_one(tree.root(), c.collector);
    EXPECT_FALSE(outcome(got).success) << c.collector;
    EXPECT_EQ(outcome(got).error.rfind("no data: ", 0), 0u) << c.collector << ": " << outcome(got).error;
    EXPECT_NE(outcome(got).error.find(c.reads), std::string::npos) << outcome(got).error;
    for (const auto& f : got.families) EXPECT_TRUE(f.name.starts_with("node_scrape_collector_")) << c.collector << " " << f.name;
  }
}

TEST(Mdstat, DevicesAndRefusals) {
  const auto none = parse_mdstat("Personalities : \nunused devices: <none>\n");
  EXPECT_EQ(none.error, "");
  EXPECT_TRUE(none.devices.empty());
  EXPECT_TRUE(parse_mdstat("").devices.empty());

  const auto ok = parse_mdstat(
      "md1 : active raid5 sdc[3](S) sdb[1] sda[0](F)\n"
      "      18446744073709551615 blocks level 5, 512k chunk [3/2] [UU_]\n"
      "      bitmap: 0/1 pages\n"
      "      [>....]  recovery = 1.5% (12/1000) finish=1.0min speed=10K/sec\n"
      "\n");
  ASSERT_EQ(ok.error, "");
  ASSERT_EQ(ok.devices.size(), 1u);
  const auto& d = ok.devices[0];
  EXPECT_EQ(d.state, "recovering");
  EXPECT_EQ(d.disks_total, 3u);
  EXPECT_EQ(d.disks_active, 2u);
  EXPECT_EQ(d.disks_failed, 1u);
  EXPECT_EQ(d.disks_spare, 1u);
  EXPECT_EQ(d.blocks_total, 18446744073709551615u);
  EXPECT_EQ(d.blocks_synced, 12u);

  // Each refused whole, as node_exporter's reader refuses it.
  const char* refused[] = {
      "md1 :\n      1 blocks [1/1] [U]\n\n\n",                        // too few fields
      "md1 : active raid1 sda[0]\n      1 blocks [1/1] [U]\n",       // cut short
      "md1 : active raid1 sda[0]\n      x blocks [1/1] [U]\n\n\n",   // no size
      "md1 : active raid1 sda[0]\n      1 blocks\n\n\n",             // no disk counts
      "md1 : active raid1 sda[0]\n      1 blocks [1/1] [U]\n      resync = 5% (1/2)\n\n",  // no finish or speed
  };
  for (const char* text : refused) {
    const auto got = parse_mdstat(text);
    EXPECT_NE(got.error, "") << text;
    EXPECT_TRUE(got.devices.empty()) << text;
  }
}

}  // namespace
