/*
 * Checks that an ARP table is reduced to a count of entries per device name.
 */
#include <gtest/gtest.h>

#include "platform/proc_net_arp.hpp"

namespace {

using system_info_core::platform::parse_net_arp_devices;

TEST(ProcNetArp, EntriesPerDevice) {
  // The header line is not counted. An entry with flags 0x0 counts like the others, so br-1 has 1,
  // and the blank after its name does not become part of the key.
  const auto devices = parse_net_arp_devices(
      "IP address       HW type     Flags       HW address            Mask     Device\n"
      "192.168.1.1      0x1         0x2         cc:aa:dd:ee:aa:bb     *        eth0\n"
      "10.0.0.1         0x1         0x0         00:00:00:00:00:00     *        br-1 \n"
      "192.168.1.2      0x1         0x2         bb:cc:dd:ee:ff:aa     *        eth0\n");
  ASSERT_TRUE(devices);
  EXPECT_EQ(*devices, (std::map<std::string, uint64_t, std::less<>>{{"br-1", 1}, {"eth0", 2}}));
  // No entries is a valid result, an empty map, and differs from the missing value that a
  // malformed line gives.
  EXPECT_EQ(parse_net_arp_devices("IP address       HW type     Flags       HW address            Mask     Device\n"),
            (std::map<std::string, uint64_t, std::less<>>{}));
  EXPECT_EQ(parse_net_arp_devices(""), (std::map<std::string, uint64_t, std::less<>>{}));
  // A line cut short.
  EXPECT_FALSE(parse_net_arp_devices("192.168.1.1      0x1         0x2         cc:aa:dd:ee:aa:bb     *\n"));
}

}  // namespace
