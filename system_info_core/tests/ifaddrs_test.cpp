/*
 * Checks how interface addresses are read: netmask bytes turned into prefix lengths, alias names
 * cut back to their base interface, and the entries the running system lists for loopback. The
 * first two tests are fixed tables, while the last depends on the machine and skips when loopback
 * is absent or down.
 */
#include "platform/ifaddrs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace system_info_core::platform;

TEST(PrefixFromNetmask, Table) {
  struct Case {
    const char* label;
    std::vector<uint8_t> mask;
    uint8_t expected;
  };
  const std::vector<uint8_t> v6_64 = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0, 0, 0, 0, 0};
  const Case cases[] = {
      {"/24", {255, 255, 255, 0}, 24},
      {"/8", {255, 0, 0, 0}, 8},
      {"/0", {0, 0, 0, 0}, 0},
      {"/32", {255, 255, 255, 255}, 32},
      {"/27 partial byte", {255, 255, 255, 224}, 27},
      {"/1", {128, 0, 0, 0}, 1},
      {"/31", {255, 255, 255, 254}, 31},
      {"hole in a byte", {255, 255, 255, 160}, 0},
      {"one bits after a zero byte", {255, 0, 255, 0}, 0},
      {"low bit alone", {0, 0, 0, 1}, 0},
      {"bits after a partial byte", {255, 240, 0, 1}, 0},
      {"no mask", {}, 0},
      {"IPv6 /64", v6_64, 64},
      {"IPv6 /128", std::vector<uint8_t>(16, 0xff), 128},
      {"IPv6 /0", std::vector<uint8_t>(16, 0), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(prefix_from_netmask(c.mask), c.expected) << c.label;

  auto v6_hole = v6_64;
  v6_hole[15] = 1;
  EXPECT_EQ(prefix_from_netmask(v6_hole), 0);
  // Fifteen full bytes give 120 bits and 0x80 adds one more, so the prefix is 121.
  auto v6_121 = std::vector<uint8_t>(16, 0xff);
  v6_121[15] = 0x80;
  EXPECT_EQ(prefix_from_netmask(v6_121), 121);
}

TEST(BaseInterfaceName, CutAtFirstColon) {
  const std::pair<const char*, const char*> cases[] = {
      {"eth0", "eth0"}, {"eth0:1", "eth0"}, {"eth0:a:b", "eth0"}, {":x", ""}, {"", ""},
  };
  for (const auto& [name, base] : cases) EXPECT_EQ(base_interface_name(name), base) << name;
}

// The thin call on this machine: the loopback entries, where there is one.
TEST(AddressList, LoopbackOfThisMachine) {
  AddressList list;
  auto entries = list.entries();
  auto lo_packet = std::find_if(entries.begin(), entries.end(), [](const AddressEntry& e) {
    return e.name == "lo" && e.family == AddressFamily::packet;
  });
  if (lo_packet == entries.end()) GTEST_SKIP() << "no loopback interface in this network namespace";
  EXPECT_TRUE(std::all_of(lo_packet->address.begin(), lo_packet->address.end(), [](uint8_t b) { return b == 0; }));

  auto lo_v4 = std::find_if(entries.begin(), entries.end(),
                            [](const AddressEntry& e) { return e.name == "lo" && e.family == AddressFamily::ipv4; });
  if (lo_v4 == entries.end()) GTEST_SKIP() << "loopback interface is down";
  // Stops here on a wrong size, because the next line indexes the first byte.
  ASSERT_EQ(lo_v4->address.size(), 4u);
  EXPECT_EQ(lo_v4->address[0], 127);
  EXPECT_EQ(prefix_from_netmask(lo_v4->netmask), 8);
}

}  // namespace
