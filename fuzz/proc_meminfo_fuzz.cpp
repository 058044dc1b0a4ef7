/*
 * Parses the input as /proc/meminfo and checks the memory record made from it: used and free add
 * up to the total exactly, and percentages stay within 0 to 100.
 */
#include <cmath>

#include "fuzz_input.hpp"
#include "memory.hpp"
#include "platform/proc_meminfo.hpp"

using namespace system_info_core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto counts = platform::parse_meminfo(fuzz_text(data, size));
  auto info = make_memory_info(counts);
  fuzz_check(info.used <= info.total && info.used + info.free == info.total);
  fuzz_check(info.usage >= 0.0f && info.usage <= 100.0f);
  // Swap total and swap usage are present together or not at all.
  fuzz_check(info.swap_total.has_value() == info.swap_usage.has_value());
  if (info.swap_total) {
    fuzz_check(*info.swap_used <= *info.swap_total && *info.swap_used + *info.swap_free == *info.swap_total);
    fuzz_check(*info.swap_usage >= 0.0f && *info.swap_usage <= 100.0f);
  }
  return 0;
}
