/*
 * Checks how a table of network interfaces is filled from two sources: byte counters under
 * /sys/class/net and address entries enumerated separately. The directory decides which rows
 * exist, and entries only add addresses and MACs to rows matched by name. read() builds the table,
 * and a later refresh() turns the current counters into the previous ones, so that rx_window() and
 * tx_window() give the bytes since the last pass.
 */
#include "platform/interface_table.hpp"

#include <gtest/gtest.h>

#include "net_entries.hpp"
#include "test_support.hpp"

namespace {

using namespace system_info_core::platform;
using system_info_core::IpEntry;
using system_info_core::MacAddress;
using test_support::ip4;
using test_support::ip6;
using test_support::NetEntries;

// Rows keep the order of the names given, which the tests rely on when they index the table.
std::vector<NetInterface> named(std::initializer_list<const char*> names) {
  std::vector<NetInterface> out;
  for (const char* n : names) {
    NetInterface& i = out.emplace_back();
    i.name = n;
  }
  return out;
}

TEST(AssignAddresses, CreditsEntriesByName) {
  auto table = named({"eth0", "eth1", "lo"});
  NetEntries e;
  e.packet("eth0", {0x02, 0xfc, 0, 0, 0, 1})
      .packet("lo", {0, 0, 0, 0, 0, 0})
      .packet("ghost0", {1, 2, 3, 4, 5, 6})
      .v4("lo", "127.0.0.1", "255.0.0.0")
      .v4("eth0", "192.0.2.2", "255.255.255.0")
      .v4("eth0:1", "192.0.2.3", "255.255.255.0")  // alias: the base interface's
      .v4("eth0", "192.0.2.2", "255.255.255.0")    // the same pair again
      .v4("eth0", "192.0.2.2", "255.255.0.0")      // same address, other prefix
      .v4("eth0", "192.0.2.9", "255.255.255.160")  // broken mask
      .v4("eth0", "192.0.2.10")                    // no mask
      .v4("ghost0", "198.51.100.1", "255.255.255.0")
      .v6("lo", "::1", "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff")
      .v6("eth0", "fe80::fc:ff:fe00:1", "ffff:ffff:ffff:ffff::")
      .other("eth1");
  assign_addresses(table, e.entries());

  EXPECT_EQ(table[0].mac, (MacAddress{0x02, 0xfc, 0, 0, 0, 1}));
  EXPECT_EQ(table[0].addresses,
            (std::vector<IpEntry>{ip4(192, 0, 2, 2, 24), ip4(192, 0, 2, 3, 24), ip4(192, 0, 2, 2, 16),
                                  ip4(192, 0, 2, 9, 0), ip4(192, 0, 2, 10, 0), ip6("fe80::fc:ff:fe00:1", 64)}));
  // eth1 occurs only in an entry of another family, which yields neither address nor MAC.
  EXPECT_TRUE(table[1].addresses.empty());
  EXPECT_EQ(table[1].mac, MacAddress{});
  EXPECT_EQ(table[2].addresses, (std::vector<IpEntry>{ip4(127, 0, 0, 1, 8), ip6("::1", 128)}));
}

TEST(AssignAddresses, MacFromExactNameAndShortLinkAddresses) {
  auto table = named({"eth0", "ib0", "sit0", "tun0"});
  NetEntries e;
  e.packet("eth0:1", {9, 9, 9, 9, 9, 9})        // aliases have no link layer of their own
      .packet("ib0", {1, 2, 3, 4, 5, 6, 7, 8})  // longer addresses: first six bytes
      .packet("tun0", {})                       // no link-layer address
      .packet("sit0", {192, 0, 2, 1});          // shorter: zero-filled
  assign_addresses(table, e.entries());
  EXPECT_EQ(table[0].mac, MacAddress{});
  EXPECT_EQ(table[1].mac, (MacAddress{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(table[2].mac, (MacAddress{192, 0, 2, 1, 0, 0}));
  EXPECT_EQ(table[3].mac, MacAddress{});
}

// Addresses are replaced per interface as a whole, not merged: once eth1 reports an IPv6 address,
// its earlier IPv4 one is gone. The MAC is handled apart from them, so eth1 keeps its own when the
// second pass brings no packet entry.
TEST(AssignAddresses, LaterEnumerationKeepsWhatItDoesNotReport) {
  auto table = named({"eth0", "eth1"});
  NetEntries first;
  first.packet("eth0", {1, 1, 1, 1, 1, 1}).packet("eth1", {2, 2, 2, 2, 2, 2});
  first.v4("eth0", "192.0.2.2", "255.255.255.0").v4("eth1", "198.51.100.2", "255.255.255.0");
  assign_addresses(table, first.entries());

  NetEntries second;
  second.packet("eth0", {3, 3, 3, 3, 3, 3}).v4("eth0", "192.0.2.5", "255.255.255.0");
  second.v6("eth1", "2001:db8::1", "ffff:ffff:ffff:ffff::");
  assign_addresses(table, second.entries());
  EXPECT_EQ(table[0].addresses, (std::vector<IpEntry>{ip4(192, 0, 2, 5, 24)}));
  EXPECT_EQ(table[0].mac, (MacAddress{3, 3, 3, 3, 3, 3}));
  EXPECT_EQ(table[1].addresses, (std::vector<IpEntry>{ip6("2001:db8::1", 64)}));
  EXPECT_EQ(table[1].mac, (MacAddress{2, 2, 2, 2, 2, 2}));

  assign_addresses(table, {});  // a failed enumeration
  EXPECT_EQ(table[0].addresses, (std::vector<IpEntry>{ip4(192, 0, 2, 5, 24)}));
  EXPECT_EQ(table[1].mac, (MacAddress{2, 2, 2, 2, 2, 2}));
}

TEST(InterfaceTable, ReadsFixtureTree) {
  NetEntries e;
  e.v4("eth0", "192.0.2.2", "255.255.255.0").packet("eth0", {2, 0xfc, 0, 0, 0, 1});
  InterfaceTable table;
  table.read(test_support::fixture_root("net_basic"), e.entries());
  const auto& t = table.interfaces();
  ASSERT_EQ(t.size(), 5u);
  // bonding_masters is a kernel control file in that directory, not an interface, yet it gets a
  // row with zero counters.
  EXPECT_EQ(t[0].name, "bonding_masters");
  EXPECT_EQ(t[0].rx_bytes, 0u);
  EXPECT_EQ(t[0].tx_bytes, 0u);
  EXPECT_TRUE(t[0].addresses.empty());
  EXPECT_EQ(t[0].mac, MacAddress{});
  EXPECT_EQ(t[2].name, "eth0");
  EXPECT_EQ(t[2].rx_bytes, 36002301u);
  EXPECT_EQ(t[2].tx_bytes, 175966u);
  EXPECT_EQ(t[2].addresses, (std::vector<IpEntry>{ip4(192, 0, 2, 2, 24)}));
  EXPECT_EQ(t[2].mac, (MacAddress{2, 0xfc, 0, 0, 0, 1}));
  // One read gives no interval to measure, so both windows start at 0 whatever the counters hold.
  for (const auto& i : t) {
    EXPECT_EQ(i.rx_window(), 0u) << i.name;
    EXPECT_EQ(i.tx_window(), 0u) << i.name;
  }
}

// Without the directory there are no rows, and the lo entry can't create one.
TEST(InterfaceTable, UnreadableDirectoryGivesEmptyTable) {
  InterfaceTable table;
  NetEntries e;
  e.v4("lo", "127.0.0.1", "255.0.0.0");
  table.read(test_support::fixture_root("empty"), e.entries());
  EXPECT_TRUE(table.interfaces().empty());
}

// The pointer refers into the table's own list, so look the name up again after a refresh; nullptr
// means no such row.
const NetInterface* find(const InterfaceTable& t, std::string_view name) {
  for (const auto& i : t.interfaces())
    if (i.name == name) return &i;
  return nullptr;
}

void counters(const test_support::TempTree& tree, const char* name, const char* rx, const char* tx) {
  tree.write(std::string("/sys/class/net/") + name + "/statistics/rx_bytes", rx);
  tree.write(std::string("/sys/class/net/") + name + "/statistics/tx_bytes", tx);
}

// One refresh covers four cases: eth0 grows by 154600 - 1000 = 153600, gone0 disappears with its
// directory, reset0 falls from 9000 to 100 and reports 0 instead of a wrapped unsigned difference,
// and new0 is first seen now, so its 7777 bytes don't count as traffic of this window.
TEST(InterfaceTable, RefreshTracksTheWindow) {
  test_support::TempTree tree;
  counters(tree, "eth0", "1000\n", "500\n");
  counters(tree, "gone0", "10\n", "10\n");
  counters(tree, "reset0", "9000\n", "9000\n");
  NetEntries first;
  first.v4("eth0", "192.0.2.2", "255.255.255.0").packet("eth0", {1, 2, 3, 4, 5, 6});
  InterfaceTable table;
  table.read(tree.root(), first.entries());

  counters(tree, "eth0", "154600\n", "500\n");
  counters(tree, "reset0", "100\n", "9100\n");
  counters(tree, "new0", "7777\n", "8888\n");
  std::filesystem::remove_all(tree.path("/sys/class/net/gone0"));
  table.refresh(tree.root(), {});  // nothing enumerated: addresses and MAC kept

  ASSERT_EQ(table.interfaces().size(), 3u);
  EXPECT_FALSE(find(table, "gone0"));
  const NetInterface* eth0 = find(table, "eth0");
  ASSERT_TRUE(eth0);
  EXPECT_EQ(eth0->prev_rx_bytes, 1000u);
  EXPECT_EQ(eth0->rx_bytes, 154600u);
  EXPECT_EQ(eth0->rx_window(), 153600u);
  EXPECT_EQ(eth0->tx_window(), 0u);
  EXPECT_EQ(eth0->addresses, (std::vector<IpEntry>{ip4(192, 0, 2, 2, 24)}));
  EXPECT_EQ(eth0->mac, (MacAddress{1, 2, 3, 4, 5, 6}));
  const NetInterface* reset0 = find(table, "reset0");
  EXPECT_EQ(reset0->rx_window(), 0u);
  // Receive and transmit are judged apart, so the receive reset leaves 9100 - 9000 = 100 intact.
  EXPECT_EQ(reset0->tx_window(), 100u);
  const NetInterface* new0 = find(table, "new0");
  ASSERT_TRUE(new0);
  EXPECT_EQ(new0->rx_bytes, 7777u);
  EXPECT_EQ(new0->rx_window(), 0u);
  EXPECT_EQ(new0->tx_window(), 0u);
}

TEST(InterfaceTable, RefreshWithoutDirectoryRemovesNothingAndCountsNothing) {
  test_support::TempTree tree;
  counters(tree, "eth0", "1000\n", "500\n");
  InterfaceTable table;
  table.read(tree.root(), {});
  counters(tree, "eth0", "5000\n", "5000\n");
  table.refresh(tree.root(), {});
  ASSERT_EQ(table.interfaces().size(), 1u);
  EXPECT_EQ(table.interfaces()[0].rx_window(), 4000u);

  std::filesystem::remove_all(tree.path("/sys/class/net"));
  NetEntries e;
  e.v4("eth0", "192.0.2.2", "255.255.255.0");
  // A missing directory is unlike a missing interface: the row stays, and the last counters of
  // 5000 also become the previous ones, so the window of 4000 isn't reported twice. The addresses
  // are still updated.
  table.refresh(tree.root(), e.entries());
  ASSERT_EQ(table.interfaces().size(), 1u);
  const NetInterface& eth0 = table.interfaces()[0];
  EXPECT_EQ(eth0.rx_bytes, 5000u);
  EXPECT_EQ(eth0.rx_window(), 0u);
  EXPECT_EQ(eth0.tx_window(), 0u);
  EXPECT_EQ(eth0.addresses, (std::vector<IpEntry>{ip4(192, 0, 2, 2, 24)}));
}

}  // namespace
