#include "cpu.hpp"
#include "fuzz_input.hpp"
#include "platform/proc_cpuinfo.hpp"
#include "platform/text.hpp"

using namespace system_info_core;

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
  r.logical_cores = 4;
  auto info = make_cpu_info(r);
  fuzz_check(info.physical_cores > 0);
  fuzz_check(info.frequency >= 0.0f);
  return 0;
}
