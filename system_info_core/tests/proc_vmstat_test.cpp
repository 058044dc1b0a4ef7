/*
 * Checks that parse_vmstat splits lines into name and value pairs in file order, the values kept
 * as text. Blank lines are skipped and empty text gives an empty list, but one name without a
 * value voids the whole result.
 */
#include <gtest/gtest.h>

#include "platform/proc_vmstat.hpp"

namespace {

using system_info_core::platform::parse_vmstat;
using Fields = std::vector<std::pair<std::string_view, std::string_view>>;

TEST(ProcVmstat, NameValueLines) {
  const struct {
    const char* text;
    std::optional<Fields> fields;
  } cases[] = {
      {"", Fields{}},
      {"pgfault 2320168809\noom_kill 0\n", Fields{{"pgfault", "2320168809"}, {"oom_kill", "0"}}},
      {"pgpgin 18446744073709551615", Fields{{"pgpgin", "18446744073709551615"}}},
      {"\npswpin 1\n\n", Fields{{"pswpin", "1"}}},
      {"pgfault 1\npgmajfault\n", std::nullopt},  // cut short
  };
  for (const auto& c : cases) EXPECT_EQ(parse_vmstat(c.text), c.fields) << c.text;
}

}  // namespace
