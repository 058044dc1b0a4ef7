/*
 * Checks the conversion of byte counts to kilobytes and the building of the network list from a
 * platform table. Both conversions divide by 1024 and round to two decimals, but total_kb goes
 * through float on the way, so the same 1234567890 bytes give 1205632.75 from it and 1205632.71
 * from window_kb.
 */
#include "network.hpp"

#include <gtest/gtest.h>

#include "net_entries.hpp"

namespace {

using namespace system_info_core;
using test_support::ip4;

TEST(TotalKb, ThroughSinglePrecision) {
  const std::pair<uint64_t, double> cases[] = {
      {0, 0.0},
      {1, 0.0},
      {5, 0.0},   // 0.0048828125 rounds down
      {6, 0.01},  // 0.005859375
      {512, 0.5},
      {1024, 1.0},
      {1536, 1.5},
      {1234567890, 1205632.75},  // 1234567936 as a float; not 1205632.71
      {36002301, 35158.5},       // 36002300 as a float
      {UINT64_MAX, 18014398509481984.0},
  };
  for (const auto& [bytes, kb] : cases) EXPECT_EQ(total_kb(bytes), kb) << bytes;
}

TEST(WindowKb, DoublePrecision) {
  const std::pair<uint64_t, double> cases[] = {
      {0, 0.0}, {1, 0.0}, {512, 0.5}, {153600, 150.0}, {1234567890, 1205632.71}, {36002301, 35158.5},  // 35158.497...
  };
  for (const auto& [bytes, kb] : cases) EXPECT_EQ(window_kb(bytes), kb) << bytes;
}

// Subtracting prev_rx_bytes would turn the expected 1.5 into 0.5, and an interface with no
// addresses or counts must still keep its entry.
TEST(MakeNetworkInfo, ReceivedIsUploadTransmittedIsDownload) {
  std::vector<platform::NetInterface> table(2);
  table[0].name = "eth0";
  table[0].rx_bytes = 1536;
  table[0].tx_bytes = 512;
  table[0].prev_rx_bytes = 1024;  // totals, not the window
  table[0].addresses = {ip4(192, 0, 2, 2, 24)};
  table[0].mac = {2, 0xfc, 0, 0, 0, 1};
  table[1].name = "bonding_masters";
  auto list = make_network_info(std::move(table));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0], (NetworkInfo{"eth0", {ip4(192, 0, 2, 2, 24)}, 1.5, 0.5, {2, 0xfc, 0, 0, 0, 1}}));
  EXPECT_EQ(list[1], (NetworkInfo{"bonding_masters", {}, 0.0, 0.0, {}}));
}

}  // namespace
