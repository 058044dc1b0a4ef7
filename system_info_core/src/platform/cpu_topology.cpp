/*
 * Counts physical cores by reading one sibling list per CPU and counting the distinct lists.
 */
#include "platform/cpu_topology.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/file.hpp"
#include "platform/text.hpp"

namespace system_info_core::platform {

uint64_t count_topology_cores(const Root& root, std::span<const uint32_t> cpus) {
  if (cpus.empty() || cpus.size() > kMaxTopologyCpus) return 0;
  std::vector<std::string> sets;
  sets.reserve(cpus.size());
  std::string text;
  for (uint32_t cpu : cpus) {
    const std::string dir = root.path("/sys/devices/system/cpu/cpu") + std::to_string(cpu) + "/topology/";
    if (!read_file(dir + "core_cpus_list", text) && !read_file(dir + "thread_siblings_list", text)) return 0;
    std::string_view list = trim(text);
    if (list.empty()) return 0;
    sets.emplace_back(list);
  }
  // std::unique drops only adjacent duplicates, hence the sort: "0-1", "2-3", "0-1", "2-3" becomes
  // two pairs of neighbours and counts 2.
  std::sort(sets.begin(), sets.end());
  return static_cast<uint64_t>(std::unique(sets.begin(), sets.end()) - sets.begin());
}

}  // namespace system_info_core::platform
