#include <gtest/gtest.h>

#include "platform/proc_pressure.hpp"

namespace {

using namespace system_info_core::platform;

// The machine's files (/proc/pressure/*) as node_exporter's fixture and
// kernels of every age write them; the group's files share the parser and
// have their own cases beside the other cgroup files.
TEST(ProcPressure, SomeAndFull) {
  const PsiLine some{0.18, 0.34, 0.10, 159886802};
  const PsiLine full{0.18, 0.34, 0.10, 159229614};
  const PsiLine zero_max{0, 0, 0, UINT64_MAX};
  const PsiLine five{0, 0, 0, 5};
  const struct {
    const char* text;
    PsiFile expected;
  } cases[] = {
      {"some avg10=0.18 avg60=0.34 avg300=0.10 total=159886802\nfull avg10=0.18 avg60=0.34 avg300=0.10 "
       "total=159229614\n",
       PsiFile{some, full}},
      {"some avg10=0.00 avg60=0.00 avg300=0.00 total=18446744073709551615\n", PsiFile{zero_max, std::nullopt}},
      {"", PsiFile{}},
      {"later avg10=1\nsome avg10=0.00 avg60=0.00 avg300=0.00 total=5\n", PsiFile{five, std::nullopt}},
      {"some avg10=0.00 avg60=0.00 avg300=0.00\n", PsiFile{}},  // cut short
      {"some avg10=0.00 avg60=0.00 avg300=0.00 total=x\n", PsiFile{}},
      {"full avg10=x avg60=0.00 avg300=0.00 total=1\n", PsiFile{}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_pressure(c.text), c.expected) << c.text;
}

}  // namespace
