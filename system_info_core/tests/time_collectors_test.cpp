// The time and timex collectors' arithmetic, from chosen readings: both read
// the running system's clock, so the fixture comparison checks only their shape.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/collectors/value_text.hpp"

namespace {

using namespace system_info_core::metrics;

// Flattens the families into a map from name to value text, so the checks do not depend on their
// order. A labelled sample gets its first label value in braces after the name. Samples with equal
// keys would overwrite each other, so the size counts distinct keys.
std::map<std::string, std::string> values_of(const std::vector<Family>& families) {
  std::map<std::string, std::string> out;
  for (const auto& f : families)
    for (const auto& s : f.samples) out[f.name + (s.labels.empty() ? "" : "{" + s.labels[0] + "}")] = s.value;
  return out;
}

// The value is the numerator divided by ten to the power of digits, with trailing zeros dropped:
// 1500000 with 6 is 1.5. INT64_MIN * 1000 and 2^100 show why the numerator has 128 bits.
TEST(ValueText, ScaledDecimal) {
  const struct {
    __int128 numerator;
    unsigned digits;
    const char* text;
  } cases[] = {
      {0, 9, "0"},
      {1500000, 6, "1.5"},
      {-12, 6, "-0.000012"},
      {3, 0, "3"},
      {static_cast<__int128>(INT64_MIN) * 1000, 9, "-9223372036854.775808"},
      {static_cast<__int128>(1) << 100, 22, "126765060.0228229401496703205376"},
  };
  for (const auto& c : cases) EXPECT_EQ(scaled_decimal(c.numerator, c.digits), c.text) << c.text;
  EXPECT_EQ(signed_decimal(static_cast<__int128>(INT64_MIN)), "-9223372036854775808");
}

TEST(TimexFamilies, UnitsAsAdjtimexDocumentsThem) {
  system_info_core::platform::ClockDiscipline clock;
  clock.state = TIME_OK;
  auto& t = clock.tx;
  t.offset = -1500;    // microseconds without STA_NANO
  t.freq = -3276800;   // -50 ppm in 16-bit fractions
  t.maxerror = 16000;  // microseconds
  t.esterror = 7;
  t.status = STA_PLL;
  t.constant = 2;
  t.tick = 10000;     // microseconds
  t.ppsfreq = 65536;  // 1 ppm
  t.jitter = 3;
  t.shift = 4;
  t.stabil = 1;
  t.jitcnt = 5;
  t.calcnt = 6;
  t.errcnt = 7;
  t.stbcnt = 8;
  t.tai = 37;
  std::vector<Family> families;
  timex_families(clock, families);
  const auto v = values_of(families);
  EXPECT_EQ(v.size(), 17u);
  EXPECT_EQ(v.at("node_timex_offset_seconds"), "-0.0015");
  // The ratio is 1 plus the adjustment: -3276800 / 65536 is -50 ppm, and 1 - 0.00005 is 0.99995.
  EXPECT_EQ(v.at("node_timex_frequency_adjustment_ratio"), "0.99995");
  EXPECT_EQ(v.at("node_timex_maxerror_seconds"), "0.016");
  EXPECT_EQ(v.at("node_timex_estimated_error_seconds"), "0.000007");
  EXPECT_EQ(v.at("node_timex_tick_seconds"), "0.01");
  EXPECT_EQ(v.at("node_timex_pps_frequency_hertz"), "0.000001");
  // One unit is 1/65536 ppm, or 1 / (65536 * 10^6). That equals 5^16 / 10^22, so 22 decimals give
  // it exactly, without rounding.
  EXPECT_EQ(v.at("node_timex_pps_stability_hertz"), "0.0000000000152587890625");
  EXPECT_EQ(v.at("node_timex_pps_jitter_seconds"), "0.000003");
  EXPECT_EQ(v.at("node_timex_sync_status"), "1");
  EXPECT_EQ(v.at("node_timex_tai_offset_seconds"), "37");
  EXPECT_EQ(v.at("node_timex_status"), "1");

  // STA_NANO: offset and jitter in nanoseconds; TIME_ERROR: not synchronised.
  clock.state = TIME_ERROR;
  // The readings in t stay as they were and only their unit changes: -1500 is now nanoseconds, so
  // the offset comes out a thousand times smaller.
  t.status = STA_NANO | STA_UNSYNC;
  families.clear();
  timex_families(clock, families);
  const auto n = values_of(families);
  EXPECT_EQ(n.at("node_timex_offset_seconds"), "-0.0000015");
  EXPECT_EQ(n.at("node_timex_pps_jitter_seconds"), "0.000000003");
  EXPECT_EQ(n.at("node_timex_sync_status"), "0");
}

TEST(TimeFamilies, SecondsAndZone) {
  std::vector<Family> families;
  // Both calls append to the same vector: families 0 and 1 come from the first, 2 and 3 from the
  // second.
  time_families(1797852783, 160661000, "CET", 3600, families);
  // Nanoseconds count forward from the second even before the epoch, so -1 s and 999999999 ns make
  // -0.000000001. Joining the two numbers as text would give -1.999999999. The offset is negative
  // for a zone west of UTC, here by three and a half hours.
  time_families(-1, 999999999, "", -12600, families);
  ASSERT_EQ(families.size(), 4u);
  EXPECT_EQ(families[0].samples[0].value, "1797852783.160661");
  EXPECT_EQ(families[1].label_names, std::vector<std::string>{"time_zone"});
  EXPECT_EQ(families[1].samples[0].labels, std::vector<std::string>{"CET"});
  EXPECT_EQ(families[1].samples[0].value, "3600");
  EXPECT_EQ(families[2].samples[0].value, "-0.000000001");
  EXPECT_EQ(families[3].samples[0].value, "-12600");
}

}  // namespace
