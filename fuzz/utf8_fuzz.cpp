#include "fuzz_input.hpp"
#include "platform/text.hpp"

using namespace system_info_core::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz_text(data, size);
  std::string repaired = utf8_lossy(text);
  // Repair always yields valid UTF-8 and leaves valid input untouched.
  if (!is_valid_utf8(repaired)) __builtin_trap();
  if (is_valid_utf8(text) && repaired != text) __builtin_trap();
  Lines lines(text);
  while (lines.next()) {
  }
  parse_u64(text);
  leading_digits_u64(text);
  return 0;
}
