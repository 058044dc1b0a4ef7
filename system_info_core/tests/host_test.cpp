/*
 * Checks how host facts are parsed, read and assembled. The parsers are run on literal text and
 * give an empty optional for text they refuse; the readers then use that to fall back from the
 * files of a root to the system's own clocks. make_host_info turns the collected readings into the
 * final record, filling in defaults and converting the boot time to a date.
 */
#include "host.hpp"

#include <gtest/gtest.h>

#include "platform/proc_stat.hpp"
#include "platform/proc_uptime.hpp"
#include "platform/uname.hpp"
#include "system_info_core/internal_error.hpp"
#include "test_support.hpp"

namespace {

using namespace system_info_core;

TEST(ParseBootTime, Table) {
  // The last case is the largest value 64 bits hold and must still parse.
  const std::pair<std::string_view, std::optional<uint64_t>> cases[] = {
      {"cpu  1 2 3\nbtime 1700000000\nprocesses 5\n", 1700000000},
      {"btime  1700000000\n", 1700000000},  // empty pieces skipped
      {"btime 1\nbtime 2\n", 1},            // first line only
      {"btime\n", std::nullopt},
      {"btime x\n", std::nullopt},
      {"cpu 1 2 3\n", std::nullopt},
      {"", std::nullopt},
      {"btime 18446744073709551615\n", UINT64_MAX},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(platform::parse_boot_time(text), expected) << text;
}

TEST(ReadBootTime, FallsBackToTheClocks) {
  test_support::TempTree tree;
  tree.write("/proc/stat", "cpu 1 2 3\n");
  timespec now{}, boot{};
  clock_gettime(CLOCK_REALTIME, &now);
  clock_gettime(CLOCK_BOOTTIME, &boot);
  // Wall clock minus time since boot gives the moment of boot, here from whole seconds only.
  const auto expected = static_cast<uint64_t>(now.tv_sec - boot.tv_sec);
  const uint64_t got = platform::read_boot_time(tree.root());
  // Subtracts the smaller from the larger because the values are unsigned. The 2 seconds allow for
  // clock ticks between the separate reads.
  EXPECT_LE(got > expected ? got - expected : expected - got, 2u);
  EXPECT_EQ(platform::read_boot_time(test_support::fixture_root("empty")) > 0, true);
}

TEST(ParseUptime, Table) {
  // The number is the text before the first dot. "7" parses, but "7\n" has no dot, so the line
  // feed stays in the number and spoils it. A plus sign is accepted, a minus sign is not.
  const std::pair<std::string_view, std::optional<uint64_t>> cases[] = {
      {"345.99 1200.00\n", 345},  {"+12.5 1\n", 12},       {"7\n", std::nullopt}, {"7", 7},
      {"-1.0 2\n", std::nullopt}, {"abc.1", std::nullopt}, {"", std::nullopt},    {".5 1", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(platform::parse_uptime(text), expected) << text;
}

TEST(ReadUptime, UsesTheFileThenSysinfo) {
  test_support::TempTree tree;
  tree.write("/proc/uptime", "345.99 10.00\n");
  EXPECT_EQ(platform::read_uptime(tree.root()), 345u);
  tree.write("/proc/uptime", "garbage\n");
  EXPECT_GT(platform::read_uptime(tree.root()), 0u);  // sysinfo(2) of this machine
}

TEST(CFieldText, Table) {
  using platform::c_field_text;
  // The explicit length keeps the trailing NUL bytes in the view. The flag says whether a NUL is
  // required: without one, true gives nothing and false gives the whole buffer.
  EXPECT_EQ(c_field_text(std::string_view("x86_64\0\0\0", 9), true), "x86_64");
  EXPECT_EQ(c_field_text(std::string_view("host", 4), false), "host");  // no NUL: the whole buffer
  EXPECT_EQ(c_field_text(std::string_view("host", 4), true), std::nullopt);
  EXPECT_EQ(c_field_text(std::string_view("h\xff\0", 3), false), std::nullopt);
}

TEST(MakeHostInfo, FillsFixedTextsAndFallbacks) {
  HostReadings r;
  r.boot_time = 1700000000;
  r.uptime = 345;
  HostInfo info = make_host_info(r);
  EXPECT_EQ(info.host_name, "");
  EXPECT_EQ(info.os_name, "");
  EXPECT_EQ(info.os_version, "");
  EXPECT_EQ(info.os_type, "linux");
  EXPECT_EQ(info.arch, "x86_64");
  // 1700000000 is 19675 days and 80000 seconds, and 80000 seconds is 22:13:20.
  EXPECT_EQ(info.boot_time, (DateTime{{2023, 11, 14}, 22 * 3600 + 13 * 60 + 20, 0}));
  EXPECT_EQ(info.uptime, 345u);

  r.machine = "aarch64";
  r.os_name = "Arch Linux";
  EXPECT_EQ(make_host_info(r).arch, "aarch64");
  EXPECT_EQ(make_host_info(r).os_name, "Arch Linux");
}

TEST(MakeHostInfo, BootTimeNoDateCanHoldIsAnInternalError) {
  HostReadings r;
  // Still positive as a signed 64-bit number, but hundreds of billions of years ahead.
  r.boot_time = 9'000'000'000'000'000'000u;
  EXPECT_THROW(
      {
        try {
          // The inner handler checks the message and rethrows, so that EXPECT_THROW can check the
          // type.
          make_host_info(r);
        } catch (const InternalError& e) {
          EXPECT_STREQ(e.what(), "Invalid boot time timestamp");
          throw;
        }
      },
      InternalError);
  // Read as signed, the largest value is one second before 1970.
  r.boot_time = UINT64_MAX;
  EXPECT_EQ(make_host_info(r).boot_time, (DateTime{{1969, 12, 31}, 86399, 0}));
}

TEST(ReadHost, FromAFixtureRoot) {
  test_support::TempTree tree;
  tree.write("/etc/os-release", "NAME=\"Fedora Linux\"\nVERSION_ID=40\n");
  tree.write("/proc/stat", "cpu 1\nbtime 86400\n");
  tree.write("/proc/uptime", "10.5 1.0\n");
  HostInfo info = make_host_info(read_host(tree.root()));
  EXPECT_EQ(info.os_name, "Fedora Linux");
  EXPECT_EQ(info.os_version, "40");
  // 86400 seconds is exactly one day after the start of 1970.
  EXPECT_EQ(info.boot_time, (DateTime{{1970, 1, 2}, 0, 0}));
  EXPECT_EQ(info.uptime, 10u);
  // The tree holds no host name, so it comes from the running system and its value cannot be fixed
  // here.
  EXPECT_FALSE(info.host_name.empty());
}

}  // namespace
