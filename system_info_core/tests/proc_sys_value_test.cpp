/*
 * Checks that parse_uint_value takes one unsigned decimal number up to 2^64 - 1 with blanks around
 * it, and gives nullopt for overflow, a sign, a second number or no number.
 */
#include <gtest/gtest.h>

#include "platform/proc_sys_value.hpp"

namespace {

using system_info_core::platform::parse_uint_value;

TEST(ProcSysValue, OneNumber) {
  const struct {
    const char* text;
    std::optional<uint64_t> value;
  } cases[] = {
      {"65536\n", 65536},
      {"  7 \n", 7},
      {"18446744073709551615\n", UINT64_MAX},
      {"18446744073709551616\n", std::nullopt},
      {"", std::nullopt},
      {"\n", std::nullopt},
      {"-1\n", std::nullopt},
      {"+1\n", std::nullopt},
      {"1 2\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_uint_value(c.text), c.value) << c.text;
}

}  // namespace
