/*
 * Checks how SysClassNet lists the entries of /sys/class/net and reads their byte counters, and
 * how parse_net_counter turns a counter's text into a number. The readers get a root, either a
 * stored fixture tree or one built in the test, so the machine's own interfaces play no part. The
 * two halves treat failure differently: names() tells an unreadable directory from an empty one,
 * while a counter that cannot be read is simply 0.
 */
#include "platform/sys_class_net.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "test_support.hpp"

namespace {

using namespace system_info_core::platform;

// A directory gives its entries in no fixed order, so lists are sorted before they are compared.
std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

std::optional<std::vector<std::string>> names_in(const system_info_core::Root& root) {
  return SysClassNet(root).names();
}

TEST(SysClassNetNames, EveryEntryWhateverItsKind) {
  auto names = names_in(test_support::fixture_root("net_basic"));
  ASSERT_TRUE(names);
  EXPECT_EQ(sorted(*names), (std::vector<std::string>{"bonding_masters", "br0", "eth0", "lo", "wlan0"}));
}

TEST(SysClassNetNames, SymlinksCountAndInvalidUtf8NamesAreSkipped) {
  test_support::TempTree tree;
  tree.mkdir("/sys/devices/virtual/net/veth0/statistics");
  tree.mkdir("/sys/class/net");
  // The target is relative to /sys/class/net, so it stays inside the temporary tree.
  std::filesystem::create_directory_symlink("../../devices/virtual/net/veth0", tree.path("/sys/class/net/veth0"));
  // The byte ff cannot occur in UTF-8, so this entry is dropped. c3 a9 is a valid two-byte
  // character and stays.
  tree.mkdir("/sys/class/net/bad\xff");
  tree.mkdir("/sys/class/net/caf\xc3\xa9");
  auto names = names_in(tree.root());
  ASSERT_TRUE(names);
  EXPECT_EQ(sorted(*names), (std::vector<std::string>{"caf\xc3\xa9", "veth0"}));
}

TEST(SysClassNetNames, UnreadableDirectoryGivesNothing) {
  EXPECT_FALSE(names_in(test_support::fixture_root("empty")));
  test_support::TempTree tree;
  tree.mkdir("/sys/class/net");
  // The directory now exists but holds nothing, which gives an empty list and not a missing one.
  auto names = names_in(tree.root());
  ASSERT_TRUE(names);
  EXPECT_TRUE(names->empty());
}

// Digits count from the first character on, so a leading blank or minus sign gives 0. A number
// past 64 bits stops at UINT64_MAX.
TEST(ParseNetCounter, LeadingDigits) {
  const std::pair<std::string_view, uint64_t> cases[] = {
      {"12345\n", 12345},
      {"0\n", 0},
      {"", 0},
      {"n/a\n", 0},
      {" 12\n", 0},
      {"42abc", 42},
      {"-5\n", 0},
      {"18446744073709551615\n", UINT64_MAX},
      {"99999999999999999999\n", UINT64_MAX},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_net_counter(text), expected) << text;
}

TEST(SysClassNetCounters, FixtureTotals) {
  // One reader serves all the rows, so that a value left over from an earlier row would show in a
  // later one.
  SysClassNet reader(test_support::fixture_root("net_basic"));
  struct Case {
    const char* name;
    uint64_t rx, tx;
  };
  const Case cases[] = {
      {"eth0", 36002301, 175966}, {"lo", 3267, 3267},         {"wlan0", 0, 42},  // garbage, then leading digits
      {"br0", UINT64_MAX, 0},                                  // the largest counter, then an empty file
      {"bonding_masters", 0, 0},                               // a plain file, not an interface directory
      {"missing0", 0, 0},         {"eth0", 36002301, 175966},  // the reused buffers hold nothing over
  };
  for (const auto& c : cases) {
    NetCounters got = reader.counters(c.name);
    EXPECT_EQ(got.rx_bytes, c.rx) << c.name;
    EXPECT_EQ(got.tx_bytes, c.tx) << c.name;
  }
}

TEST(SysClassNetCounters, UnreadableCounterIsZero) {
  test_support::TempTree tree;
  tree.mkdir("/sys/class/net/eth0/statistics/rx_bytes");  // a directory: open works, read fails
  tree.write("/sys/class/net/eth0/statistics/tx_bytes", "7\n");
  // The counters are read apart: the failed rx_bytes does not cost tx_bytes its 7.
  NetCounters got = SysClassNet(tree.root()).counters("eth0");
  EXPECT_EQ(got.rx_bytes, 0u);
  EXPECT_EQ(got.tx_bytes, 7u);
  EXPECT_EQ(SysClassNet(test_support::fixture_root("empty")).counters("eth0").rx_bytes, 0u);
}

// Digits past the first buffer's worth are still the counter's.
TEST(SysClassNetCounters, LongDigitRuns) {
  test_support::TempTree tree;
  // Leading zeros add length but no value, so 202 digits still read as 42, while the hundred nines
  // below reach the limit.
  tree.write("/sys/class/net/eth0/statistics/rx_bytes", std::string(200, '0') + "42\n");
  tree.write("/sys/class/net/eth0/statistics/tx_bytes", std::string(100, '9'));
  NetCounters got = SysClassNet(tree.root()).counters("eth0");
  EXPECT_EQ(got.rx_bytes, 42u);
  EXPECT_EQ(got.tx_bytes, UINT64_MAX);
}

}  // namespace
