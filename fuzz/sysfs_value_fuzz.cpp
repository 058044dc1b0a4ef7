/*
 * Parses the input as a one-number sysfs file, once as a byte counter and once as a clock.
 */
#include "fuzz_input.hpp"
#include "network.hpp"
#include "platform/cpufreq.hpp"
#include "platform/sys_class_net.hpp"
#include "platform/text.hpp"

using namespace system_info_core;

// The one-number files of /sys: interface byte counters and the cpufreq clock.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz_text(data, size);
  uint64_t counter = platform::parse_net_counter(text);
  // Without a leading digit the counter must be zero.
  if (size == 0 || data[0] < '0' || data[0] > '9') fuzz_check(counter == 0);
  fuzz_check(total_kb(counter) >= 0.0 && window_kb(counter) >= 0.0);
  // The largest 64-bit reading divided by 1000 bounds the clock.
  if (auto mhz = platform::parse_scaling_cur_freq_mhz(text)) fuzz_check(*mhz <= UINT64_MAX / 1000);
  return 0;
}
