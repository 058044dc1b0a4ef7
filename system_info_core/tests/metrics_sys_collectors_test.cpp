// The /sys collectors where node_exporter's fixture tree does not show a
// behaviour: absent classes, values that do not parse, attributes the
// kernel refuses, and their options.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "metrics/collect.hpp"
#include "test_support.hpp"

namespace {

using namespace system_info_core::metrics;

Collection run(const system_info_core::Root& root, std::string collector,
               std::map<std::string, std::string, std::less<>> options = {}) {
  CollectConfig config;
  config.root = root;
  config.collectors = std::vector<std::string>{std::move(collector)};
  config.options = std::move(options);
  return collect_families(config, StatvfsAll(), 100);
}

// Series of one family keyed by all their label values joined with ",".
std::map<std::string, std::string> series(const Collection& c, std::string_view family) {
  std::map<std::string, std::string> out;
  for (const auto& f : c.families) {
    if (f.name != family) continue;
    for (const auto& s : f.samples) {
      std::string key;
      for (const auto& l : s.labels) {
        if (!key.empty()) key += ',';
        key += l;
      }
      out[key] = s.value;
    }
  }
  return out;
}

std::string success(const Collection& c) {
  for (const auto& o : c.outcomes) return o.success ? "1" : "0";
  return "";
}

std::size_t family_count(const Collection& c) { return c.families.size(); }

using Map = std::map<std::string, std::string>;

TEST(NetclassCollector, AttributesParsedSkippedAndIgnored) {
  test_support::TempTree tree;
  tree.write("/sys/class/net/bonding_masters", "bond0\n");
  tree.write("/sys/class/net/eth9/operstate", "down\n");
  tree.write("/sys/class/net/eth9/speed", "-1\n");
  tree.write("/sys/class/net/eth9/flags", "0x1003\n");
  tree.write("/sys/class/net/eth9/mtu", "9000\n");
  tree.write("/sys/class/net/eth9/carrier", "\n");  // not a number: left out
  tree.write("/sys/class/net/eth9/address", "aa:bb:cc:dd:ee:ff\n");
  tree.mkdir("/sys/class/net/eth9/tx_queue_len");  // not a file: not an attribute
  tree.write("/sys/class/net/lo/operstate", "unknown\n");
  tree.write("/sys/class/net/lo/carrier_changes", "99999999999999999999\n");  // past 64 bits

  const auto got = run(tree.root(), "netclass");
  EXPECT_EQ(success(got), "1");
  EXPECT_EQ(series(got, "node_network_up"), (Map{{"eth9", "0"}, {"lo", "0"}}));
  EXPECT_EQ(series(got, "node_network_info"),
            (Map{{"eth9,aa:bb:cc:dd:ee:ff,,,down,", "1"}, {"lo,,,,unknown,", "1"}}));
  EXPECT_EQ(series(got, "node_network_speed_bytes"), (Map{{"eth9", "-125000"}}));
  EXPECT_EQ(series(got, "node_network_flags"), (Map{{"eth9", "4099"}}));
  EXPECT_EQ(series(got, "node_network_mtu_bytes"), (Map{{"eth9", "9000"}}));
  EXPECT_EQ(series(got, "node_network_carrier"), Map{});
  EXPECT_EQ(series(got, "node_network_carrier_changes_total"), Map{});
  EXPECT_EQ(series(got, "node_network_transmit_queue_length"), Map{});

  const auto ignored = run(tree.root(), "netclass", {{"netclass.ignored-devices", "^eth"}});
  EXPECT_EQ(series(ignored, "node_network_up"), (Map{{"lo", "0"}}));
  const auto bad = run(tree.root(), "netclass", {{"netclass.ignored-devices", "("}});
  EXPECT_EQ(success(bad), "0");
}

TEST(NetclassCollector, NoNetClassIsNoData) {
  test_support::TempTree tree;
  tree.mkdir("/sys");
  const auto got = run(tree.root(), "netclass");
  EXPECT_EQ(success(got), "1");
  EXPECT_EQ(family_count(got), 2u);  // the scrape's own two
}

}  // namespace
