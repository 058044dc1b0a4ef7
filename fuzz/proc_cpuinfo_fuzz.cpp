/*
 * Runs the /proc/cpuinfo parsers over one input and builds a CPU record from their results. The
 * core count is compared with a second, simpler implementation kept here, and the other results
 * are checked for bounds, order and agreement with each other.
 */
#include <algorithm>
#include <map>

#include "cpu.hpp"
#include "fuzz_input.hpp"
#include "platform/arm_cpu_parts.hpp"
#include "platform/proc_cpuinfo.hpp"
#include "platform/text.hpp"

using namespace system_info_core;

namespace {

// The physical core count the plain way: a map from id to the latest count.
uint64_t reference_cores(std::string_view text) {
  std::map<uint32_t, uint64_t> sockets;
  std::optional<uint32_t> id;
  std::optional<uint64_t> cores;
  platform::Lines lines(text);
  while (auto line = lines.next()) {
    auto colon = line->find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view key = platform::trim(line->substr(0, colon));
    std::string_view value = line->substr(colon + 1);
    // The value ends at a second colon: "a: b: c" gives "b".
    value = platform::trim(value.substr(0, value.find(':')));
    if (key == "physical id") {
      // A malformed number ends the scan, and the sockets gathered so far still count.
      if (!(id = platform::parse_u32(value))) break;
    } else if (key == "cpu cores") {
      if (!(cores = platform::parse_u64(value))) break;
    } else {
      continue;
    }
    // The two lines may come in either order, and both are cleared once paired. Processors 0/4,
    // 0/4 and 1/4 (id/cores) give two sockets and a sum of 8.
    if (id && cores) {
      sockets[*id] = *cores;
      id.reset();
      cores.reset();
    }
  }
  uint64_t sum = 0;
  for (const auto& [_, n] : sockets) sum = platform::sat_add(sum, n);
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz_text(data, size);
  // The first byte picks the processor block the model name comes from.
  uint32_t index = size > 0 ? data[0] % 8 : 0;
  std::string_view model = platform::find_model_name(text, index);
  // A view into the input, trimmed.
  if (!model.empty()) {
    fuzz_check(model.data() >= text.data() && model.data() + model.size() <= text.data() + text.size());
    fuzz_check(!platform::is_space(model.front()) && !platform::is_space(model.back()));
  }
  CpuReadings r;
  r.model_name = model;
  r.frequency_mhz = platform::find_clock_mhz(text);
  r.physical_cores = platform::count_physical_cores(text);
  fuzz_check(r.physical_cores == reference_cores(text));
  r.logical_cores = 4;
  auto info = make_cpu_info(r);
  // Must hold even when the text yields a count of zero.
  fuzz_check(info.physical_cores > 0);
  fuzz_check(info.frequency >= 0.0f);

  // ARM: ids only where the identification lines are, and always a name.
  const auto id = platform::find_arm_cpu_id(text, index);
  if (id) {
    fuzz_check(platform::is_arm_cpuinfo(text));
    fuzz_check(!platform::arm_cpu_name(id->implementer, id->part).empty());
  }
  const auto indices = platform::processor_indices(text);
  // Looks for a neighbour pair that does not rise, so a repeated index fails as well as a
  // misplaced one.
  fuzz_check(std::adjacent_find(indices.begin(), indices.end(), [](uint32_t a, uint32_t b) { return a >= b; }) ==
             indices.end());
  return 0;
}
