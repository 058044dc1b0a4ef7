/*
 * Tests which interface is reported as the current network and how its traffic is computed. Most
 * tests pass hand-made interfaces to select_current_network(), which skips loopback names and
 * interfaces without an IPv4 address, prefers the first one with traffic in the window, then takes
 * the first one left, and otherwise returns a record named "unknown". The later tests fill an
 * InterfaceTable from a temporary sysfs tree, where a first reading must precede the refresh that
 * closes the window.
 */
#include "current_network.hpp"

#include <gtest/gtest.h>

#include "net_entries.hpp"
#include "test_support.hpp"

namespace {

using namespace system_info_core;
using platform::NetInterface;
using test_support::ip4;
using test_support::ip6;

// A leading "lo" is enough, which is why lowpan0 and the shortened loopbac match, and "loopback"
// also matches further inside a name. Case matters: Loopback matches, but Lo and LOOPBACK do not.
TEST(IsLoopbackName, Table) {
  const std::pair<const char*, bool> cases[] = {
      {"lo", true},
      {"lo0", true},
      {"lowpan0", true},
      {"Loopback", true},
      {"Loopback Pseudo-Interface 1", true},
      {"vethloopback", true},
      {"my-loopback-0", true},
      {"LOOPBACK", false},
      {"l", false},
      {"", false},
      {"eth0", false},
      {"Lo", false},
      {"xlo", false},
      {"loopbac", true},
  };
  for (const auto& [name, rejected] : cases) EXPECT_EQ(is_loopback_name(name), rejected) << name;
}

// An interface as the second reading leaves it: totals before and after the
// window.
NetInterface iface(const char* name, std::vector<IpEntry> addresses, uint64_t rx_window, uint64_t tx_window) {
  NetInterface i;
  i.name = name;
  // The two directions start from different totals, so mixing up their counters would show in the
  // result.
  i.prev_rx_bytes = 1'000'000;
  i.prev_tx_bytes = 2'000'000;
  i.rx_bytes = i.prev_rx_bytes + rx_window;
  i.tx_bytes = i.prev_tx_bytes + tx_window;
  i.addresses = std::move(addresses);
  // The last byte is the first letter of the name, which ties a returned address to its interface;
  // the name must not be empty.
  i.mac = {2, 0, 0, 0, 0, static_cast<uint8_t>(name[0])};
  return i;
}

// Amounts are the window's bytes divided by 1024, with upload taken from the received counter and
// download from the transmitted one.
struct Expect {
  const char* name;
  double upload;
  double download;
};

TEST(SelectCurrentNetwork, Passes) {
  const std::vector<IpEntry> v4 = {ip4(192, 0, 2, 2, 24), ip6("fe80::1", 64)};
  const std::vector<IpEntry> v6_only = {ip6("2001:db8::2", 64)};
  struct Case {
    const char* label;
    std::vector<NetInterface> table;
    Expect expected;
  };
  // 153600 bytes give 150 and 512 give 0.5, while 10 bytes, about 0.0098, are expected as 0.01.
  // Order beats volume: eth0 with 10 bytes wins over eth1 with 999999, because the first busy
  // interface ends the search.
  const Case cases[] = {
      {"busy loopback skipped",
       {iface("lo", {ip4(127, 0, 0, 1, 8)}, 5000, 5000), iface("eth0", v4, 1024, 2048)},
       {"eth0", 1, 2}},
      {"IPv6-only with traffic never chosen",
       {iface("wg0", v6_only, 1 << 20, 1 << 20), iface("eth0", v4, 0, 0)},
       {"eth0", 0, 0}},
      {"IPv6-only alone", {iface("wg0", v6_only, 1 << 20, 1 << 20)}, {"unknown", 0, 0}},
      {"received only", {iface("eth0", v4, 0, 0), iface("eth1", v4, 153600, 0)}, {"eth1", 150, 0}},
      {"transmitted only", {iface("eth1", v4, 0, 512)}, {"eth1", 0, 0.5}},
      {"first busy one in order", {iface("eth0", v4, 10, 0), iface("eth1", v4, 999999, 0)}, {"eth0", 0.01, 0}},
      {"all idle: first configured",
       {iface("dummy0", {}, 0, 0), iface("eth0", v4, 0, 0), iface("eth1", v4, 0, 0)},
       {"eth0", 0, 0}},
      {"no addresses never chosen", {iface("eth0", {}, 5000, 5000)}, {"unknown", 0, 0}},
      {"only loopback", {iface("lo", {ip4(127, 0, 0, 1, 8)}, 100, 100)}, {"unknown", 0, 0}},
      {"nothing listed", {}, {"unknown", 0, 0}},
  };
  for (const auto& c : cases) {
    NetworkInfo got = select_current_network(c.table);
    EXPECT_EQ(got.name, c.expected.name) << c.label;
    EXPECT_EQ(got.upload, c.expected.upload) << c.label;
    EXPECT_EQ(got.download, c.expected.download) << c.label;
  }
}

TEST(SelectCurrentNetwork, ChosenRecordCarriesAllAddressesAndMac) {
  // The IPv4 address sits between two IPv6 ones, so the choice cannot rest on the first entry, and
  // the list must come back complete and in order.
  std::vector<IpEntry> addresses = {ip6("2001:db8::2", 64), ip4(192, 0, 2, 2, 24), ip6("fe80::2", 64)};
  std::vector<NetInterface> table = {iface("eth0", addresses, 1536, 0)};
  EXPECT_EQ(select_current_network(table), (NetworkInfo{"eth0", addresses, 1.5, 0.0, {2, 0, 0, 0, 0, 'e'}}));
  EXPECT_EQ(select_current_network({}), (NetworkInfo{"unknown", {}, 0.0, 0.0, {}}));
}

TEST(SelectCurrentNetwork, CounterResetCountsNothing) {
  NetInterface eth0 = iface("eth0", {ip4(192, 0, 2, 2, 24)}, 0, 0);
  // The counter falls from 1000000 to 10. An unsigned subtraction would wrap to a huge amount; the
  // window counts as 0 instead, and the other direction still yields 2048 / 1024 = 2.
  eth0.rx_bytes = 10;  // below the first reading
  eth0.tx_bytes = eth0.prev_tx_bytes + 2048;
  NetworkInfo got = select_current_network({eth0});
  EXPECT_EQ(got.upload, 0.0);
  EXPECT_EQ(got.download, 2.0);
}

// Through the table: an interface new at the second reading counts nothing,
// so it can only come from the second pass; one that vanished is not
// considered.
TEST(SelectCurrentNetwork, AfterRefresh) {
  test_support::TempTree tree;
  // Creates the interface in the tree or overwrites its totals.
  auto counters = [&](const char* name, const char* rx, const char* tx) {
    tree.write(std::string("/sys/class/net/") + name + "/statistics/rx_bytes", rx);
    tree.write(std::string("/sys/class/net/") + name + "/statistics/tx_bytes", tx);
  };
  counters("eth9", "100", "100");
  counters("lo", "100", "100");
  test_support::NetEntries first;
  first.v4("eth9", "192.0.2.9", "255.255.255.0").v4("lo", "127.0.0.1", "255.0.0.0");
  platform::InterfaceTable table;
  table.read(tree.root(), first.entries());

  // eth9 leaves sysfs but keeps its address in the second list, so an address entry alone must not
  // keep it in the running.
  std::filesystem::remove_all(tree.path("/sys/class/net/eth9"));
  // Large totals with no earlier reading: counted from zero they would make eth0 look busy, but
  // its window must be 0.
  counters("eth0", "900000", "900000");
  counters("lo", "200", "200");
  test_support::NetEntries second;
  second.v4("eth9", "192.0.2.9", "255.255.255.0").v4("eth0", "192.0.2.2", "255.255.255.0");
  table.refresh(tree.root(), second.entries());
  NetworkInfo got = select_current_network(table.interfaces());
  EXPECT_EQ(got.name, "eth0");
  EXPECT_EQ(got.upload, 0.0);
  EXPECT_EQ(got.download, 0.0);
}

}  // namespace

namespace {

// Nothing listed at the first reading is "unknown" without a second
// reading, even when an interface appears during the window; one listed is
// measured across it.
TEST(CurrentNetworkInTwoSteps, TheFirstReadingDecidesWhetherThereIsAWindow) {
  for (bool listed_first : {false, true}) {
    test_support::TempTree tree;
    // Gives the first pass an existing but empty listing.
    tree.mkdir("/sys/class/net");
    if (listed_first) tree.write("/sys/class/net/eth9/statistics/rx_bytes", "1000\n");
    NetworkReadings r = read_network_first(tree.root());
    tree.write("/sys/class/net/eth9/statistics/rx_bytes", "3048\n");
    // Updates the readings in place, which is why the table inside r is examined afterwards.
    const NetworkInfo info = read_network_second(tree.root(), r);
    EXPECT_EQ(r.listed, listed_first);
    if (listed_first) {
      // ASSERT, because the next line indexes the first element. The window is 3048 - 1000 = 2048.
      ASSERT_EQ(r.table.interfaces().size(), 1u);
      EXPECT_EQ(r.table.interfaces()[0].rx_window(), 2048u);
    } else {
      // eth9 exists by now, so an empty table shows that the second step did not list the
      // interfaces again.
      EXPECT_TRUE(r.table.interfaces().empty());
      EXPECT_EQ(info.name, "unknown");
    }
  }
}

}  // namespace
