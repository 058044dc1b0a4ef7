#include <gtest/gtest.h>

#include <string>

#include "platform/source.hpp"
#include "test_support.hpp"

namespace {

using system_info_core::platform::read_source;
using system_info_core::platform::Source;

TEST(ReadSource, AbsentApartFromUnreadable) {
  test_support::TempTree tree;
  tree.write("/proc/net/snmp", "Ip: Forwarding\nIp: 1\n");
  tree.write("/proc/empty", "");
  tree.mkdir("/proc/net/stat");
  const struct {
    const char* path;
    Source source;
    const char* text;
  } cases[] = {
      {"/proc/net/snmp", Source::ok, "Ip: Forwarding\nIp: 1\n"},
      {"/proc/empty", Source::ok, ""},
      {"/proc/net/snmp6", Source::absent, ""},
      {"/proc/pressure/cpu", Source::absent, ""},  // a directory missing on the way
      {"/proc/net/snmp/x", Source::absent, ""},    // a file where a directory should be
      {"/proc/net/stat", Source::unreadable, ""},  // a directory where a file should be
  };
  std::string text = "left over";
  for (const auto& c : cases) {
    EXPECT_EQ(read_source(tree.root(), c.path, text), c.source) << c.path;
    EXPECT_EQ(text, c.text) << c.path;
  }
}

}  // namespace
