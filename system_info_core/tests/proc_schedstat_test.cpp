/*
 * Checks that parse_schedstat keeps the number and the seventh to ninth figures of each
 * well-formed cpu line, in file order, and passes over the version, timestamp and domain lines and
 * damaged cpu lines without losing the good ones.
 */
#include <gtest/gtest.h>

#include "platform/proc_schedstat.hpp"

namespace {

using namespace system_info_core::platform;

TEST(ProcSchedstat, CpuLines) {
  const auto cpus = parse_schedstat(
      "version 15\n"
      "timestamp 15819019232\n"
      "cpu0 498494191 0 3533438552 2553969831 3853684107 2465731542 2045936778163039 343796328169361 4767485306\n"
      "domain0 00000000,00000003 212499247 210112015 1861015\n"
      "cpu12 1 2 3 4 5 6 18446744073709551615 8 9\n"
      "cpu1 1 2 3 4 5 6 7 8\n"    // cut short
      "cpu2 1 2 3 4 5 6 7 x 9\n"  // not a number
      "cpux 1 2 3 4 5 6 7 8 9\n");
  EXPECT_EQ(cpus, (std::vector<SchedstatCpu>{{"0", 2045936778163039, 343796328169361, 4767485306},
                                             {"12", UINT64_MAX, 8, 9}}));
  EXPECT_TRUE(parse_schedstat("").empty());
}

}  // namespace
