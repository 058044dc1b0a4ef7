/*
 * Checks that parse_file_nr takes exactly three unsigned numbers, tabs or spaces apart, and keeps
 * the first and third; a missing, extra or negative number gives nullopt for the whole text.
 */
#include <gtest/gtest.h>

#include "platform/proc_sys_fs_file_nr.hpp"

namespace {

using namespace system_info_core::platform;

TEST(ProcSysFsFileNr, ThreeNumbers) {
  const struct {
    const char* text;
    std::optional<FileNr> nr;
  } cases[] = {
      {"1024\t0\t1631329\n", FileNr{1024, 1631329}},
      {"1 0 18446744073709551615", FileNr{1, UINT64_MAX}},
      {"", std::nullopt},
      {"1024\t0\n", std::nullopt},  // cut short
      {"1024\t0\t1631329\t5\n", std::nullopt},
      {"1024\t0\t-1\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_file_nr(c.text), c.nr) << c.text;
}

}  // namespace
