/*
 * Treats the halves of the input as two readings of /proc/stat and checks the CPU usage between
 * them, after a round trip of the boot time through a date.
 */
#include <cmath>

#include "cpu.hpp"
#include "fuzz_input.hpp"
#include "platform/proc_stat.hpp"
#include "system_info_core/date_time.hpp"

using namespace system_info_core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto [first_text, second_text] = fuzz_halves(fuzz_text(data, size));
  if (auto btime = platform::parse_boot_time(first_text)) {
    if (auto t = date_time_from_unix_seconds(*btime))
      fuzz_check(unix_milliseconds(*t) / 1000 == static_cast<int64_t>(*btime));
  }

  // Two readings of /proc/stat, as the CPU report takes them.
  auto first = platform::parse_cpu_stat(first_text);
  auto second = platform::parse_cpu_stat(second_text);
  CpuReadings r;
  if (first) {
    // Both readings start out equal, so a second one that does not parse leaves a window with no
    // growth.
    r.first = r.second = first->total;
    r.has_cpu = first->cpus > 0;
    if (second) r.second = second->total;
  }
  float usage = cpu_usage(r.first, r.second);
  fuzz_check(usage >= 0.0f && usage <= 100.0f);
  fuzz_check(cpu_usage(r.first, r.first) == 0.0f);
  auto info = make_cpu_info(r);
  // The record's usage must be a whole percent.
  fuzz_check(info.usage && *info.usage >= 0.0f && *info.usage <= 100.0f && std::round(*info.usage) == *info.usage);
  return 0;
}
