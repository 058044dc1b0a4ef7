/*
 * Runs the uptime parser on the input, checking no result.
 */
#include "fuzz_input.hpp"
#include "platform/proc_uptime.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  system_info_core::platform::parse_uptime(fuzz_text(data, size));
  return 0;
}
