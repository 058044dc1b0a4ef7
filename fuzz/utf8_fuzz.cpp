#include "fuzz_input.hpp"
#include "platform/text.hpp"
#include "platform/uname.hpp"

using namespace system_info_core::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz_text(data, size);
  std::string repaired = utf8_lossy(text);
  // Repair always yields valid UTF-8 and leaves valid input untouched.
  if (!is_valid_utf8(repaired)) fuzz_check(false);
  if (is_valid_utf8(text) && repaired != text) fuzz_check(false);
  Lines lines(text);
  while (lines.next()) {
  }
  // uname and gethostname fields: the text before the first NUL, if UTF-8.
  for (bool require_nul : {false, true}) {
    if (auto field = c_field_text(text, require_nul)) {
      fuzz_check(is_valid_utf8(*field) && field->find('\0') == std::string::npos);
      fuzz_check(text.starts_with(*field));
    }
  }
  parse_u64(text);
  leading_digits_u64(text);
  return 0;
}
