/*
 * Feeds arbitrary bytes to the cgroup lookup and the CPU quota parser, and traps when a result
 * breaks a bound.
 */
#include "fuzz_input.hpp"
#include "platform/cgroup.hpp"

using namespace system_info_core::platform;

// /proc/self/cgroup, the "====" line, then /proc/self/mountinfo.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto [self_cgroup, mountinfo] = fuzz_halves(fuzz_text(data, size));
  if (auto dir = find_cpu_cgroup(self_cgroup, mountinfo)) {
    fuzz_check(!dir->path.empty() && dir->path.size() <= mountinfo.size() + self_cgroup.size());
  }
  // Both halves are tried again as quota text, whether or not a cgroup was found.
  for (std::string_view text : {self_cgroup, mountinfo}) {
    if (auto quota = parse_cpu_max(text)) {
      auto limit = cpu_limit(*quota);
      if (quota->period == 0) fuzz_check(!limit);
      // Quota 50000 over period 100000 is 0 in whole numbers, yet a limit must be at least 1.
      if (limit) fuzz_check(*limit >= 1);
      // The division is in double precision, exact only up to 2^53.
      if (limit && quota->quota <= (uint64_t{1} << 53)) fuzz_check(*limit >= quota->quota / quota->period);
    }
  }
  return 0;
}
