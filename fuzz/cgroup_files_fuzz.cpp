#include <cmath>

#include "fuzz_input.hpp"
#include "platform/cgroup.hpp"
#include "platform/cgroup_files.hpp"

using namespace system_info_core::platform;

// A control file's text (any of them: each parser takes every input); split
// at "====", /proc/self/cgroup then /proc/self/mountinfo for the chains.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz_text(data, size);
  auto psi = parse_pressure(text);
  for (const auto& line : {psi.some, psi.full}) {
    if (line) fuzz_check(std::isfinite(line->avg10) && std::isfinite(line->avg60) && std::isfinite(line->avg300));
  }
  for (std::string_view key : {"max", "oom_kill", "nr_periods", "total_inactive_file"}) {
    if (auto v = keyed_u64(text, key)) fuzz_check(text.find(key) != std::string_view::npos);
  }
  if (auto n = count_cpu_list(text)) fuzz_check(*n >= 1);
  if (auto limit = parse_limit(text)) fuzz_check(*limit < (uint64_t{1} << 63));

  auto [self_cgroup, mountinfo] = fuzz_halves(text);
  const CgroupMounts mounts(mountinfo);
  for (std::string_view controller : {"cpu", "memory", ""}) {
    auto chain = mounts.chain(self_cgroup, controller);
    if (!chain) continue;
    // The group's directory first, each later one its ancestor, the mount point last.
    fuzz_check(!chain->dirs.empty() && chain->dirs.size() <= self_cgroup.size() + 1);
    for (std::size_t i = 1; i < chain->dirs.size(); ++i) {
      fuzz_check(chain->dirs[i].size() < chain->dirs[i - 1].size());
      fuzz_check(chain->dirs[i - 1].starts_with(chain->dirs[i]));
    }
  }
  return 0;
}
