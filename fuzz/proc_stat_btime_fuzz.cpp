/*
 * Parses a boot time and, where it fits a date, checks that converting to a date and back gives
 * the same second.
 */
#include "fuzz_input.hpp"
#include "platform/proc_stat.hpp"
#include "system_info_core/date_time.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (auto btime = system_info_core::platform::parse_boot_time(fuzz_text(data, size))) {
    if (auto t = system_info_core::date_time_from_unix_seconds(*btime))
      if (system_info_core::unix_milliseconds(*t) / 1000 != static_cast<int64_t>(*btime)) __builtin_trap();
  }
  return 0;
}
