#include <gtest/gtest.h>

#include "platform/proc_pressure.hpp"

namespace {

using namespace system_info_core::platform;

TEST(ProcPressure, SomeAndFull) {
  const struct {
    const char* text;
    std::optional<Pressure> pressure;
  } cases[] = {
      {"some avg10=0.18 avg60=0.34 avg300=0.10 total=159886802\nfull avg10=0.18 avg60=0.34 avg300=0.10 total=159229614\n",
       Pressure{159886802, 159229614}},
      {"some avg10=0.00 avg60=0.00 avg300=0.00 total=18446744073709551615\n", Pressure{UINT64_MAX, std::nullopt}},
      {"", Pressure{}},
      {"later avg10=1\nsome avg10=0.00 avg60=0.00 avg300=0.00 total=5\n", Pressure{5, std::nullopt}},
      {"some avg10=0.00 avg60=0.00 avg300=0.00\n", std::nullopt},  // cut short
      {"some avg10=0.00 avg60=0.00 avg300=0.00 total=x\n", std::nullopt},
      {"full avg10=x avg60=0.00 avg300=0.00 total=1\n", std::nullopt},
      {"some avg60=0.00 avg10=0.00 avg300=0.00 total=1\n", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_proc_pressure(c.text), c.pressure) << c.text;
}

}  // namespace
