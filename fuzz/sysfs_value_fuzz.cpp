/*
 * Feeds one text to several single-number parsers and checks what they return against the input, a
 * bound or a second parser. UTF-8 repair and decimal scaling take the same text.
 */
#include "fuzz_input.hpp"
#include "metrics/decimal.hpp"
#include "network.hpp"
#include "platform/cpufreq.hpp"
#include "platform/sys_class_net.hpp"
#include "platform/sysfs_value.hpp"
#include "platform/text.hpp"

using namespace system_info_core;

// The one-number files of /sys: interface byte counters and the cpufreq clock.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz_text(data, size);
  uint64_t counter = platform::parse_net_counter(text);
  // Text that is empty or opens with anything but a digit must count as 0, so "-5" and " 5" both
  // give 0.
  if (size == 0 || data[0] < '0' || data[0] > '9') fuzz_check(counter == 0);
  fuzz_check(total_kb(counter) >= 0.0 && window_kb(counter) >= 0.0);
  if (auto mhz = platform::parse_scaling_cur_freq_mhz(text)) fuzz_check(*mhz <= UINT64_MAX / 1000);
  // The attribute files of the /sys collectors, read as Go reads them.
  const auto go_signed = platform::parse_go_int64(text);
  const auto go_unsigned = platform::parse_go_uint64(text);
  // Checked one way only: 9223372036854775808 fits uint64_t but not int64_t, so an unsigned result
  // need not have a signed one.
  if (go_signed && *go_signed >= 0) fuzz_check(go_unsigned && *go_unsigned == static_cast<uint64_t>(*go_signed));
  if (const auto decimal = platform::parse_decimal_int64(text))
    fuzz_check(std::to_string(*decimal).size() <= text.size());
  fuzz_check(platform::is_valid_utf8(platform::to_valid_utf8(text)));
  if (platform::is_valid_utf8(text)) fuzz_check(platform::to_valid_utf8(text) == text);
  for (int exponent : {0, -1, -3, -6, -9})
    if (const auto v = metrics::scaled_reading(text, exponent)) fuzz_check(!v->empty());
  return 0;
}
