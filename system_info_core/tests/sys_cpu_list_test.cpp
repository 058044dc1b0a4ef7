/*
 * Runs parse_cpu_list over a table of CPU list texts and compares each result with the expected
 * vector. Empty text and a bare line feed are valid and give an empty vector, which is kept apart
 * from nullopt, the answer for refused text.
 */
#include <gtest/gtest.h>

#include "platform/sys_cpu_list.hpp"

namespace {

using system_info_core::platform::parse_cpu_list;

TEST(CpuList, Table) {
  struct Case {
    const char* text;
    std::optional<std::vector<uint32_t>> expected;
  } cases[] = {
      {"1,3-5,9\n", std::vector<uint32_t>{1, 3, 4, 5, 9}},
      {"\n", std::vector<uint32_t>{}},  // nothing isolated
      {"", std::vector<uint32_t>{}},
      {"0", std::vector<uint32_t>{0}},
      {"7-7", std::vector<uint32_t>{7}},
      {"65535", std::vector<uint32_t>{65535}},
      {"5-3", std::nullopt},
      {"1-x", std::nullopt},
      {"-3", std::nullopt},
      {"1 2", std::nullopt},
      {"65536", std::nullopt},
      {"0-4294967295", std::nullopt},  // would be four billion entries
  };
  // The highest CPU number taken is 65535. One more is refused, and so is a range that ends past
  // it.
  for (const auto& c : cases) EXPECT_EQ(parse_cpu_list(c.text), c.expected) << c.text;
}

}  // namespace
