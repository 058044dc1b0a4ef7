/*
 * Looks up four release-file keys in the input and checks the shape of each value found; a missing
 * key is a normal result.
 */
#include "fuzz_input.hpp"
#include "platform/os_release.hpp"
#include "platform/text.hpp"

using namespace system_info_core::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text = fuzz_text(data, size);
  for (std::string_view key : {"NAME=", "VERSION_ID=", "DISTRIB_ID=", "DISTRIB_RELEASE="}) {
    auto value = find_release_value(text, key);
    if (!value) continue;
    // A value is the rest of one line, quotes dropped.
    fuzz_check(value->find('"') == std::string::npos);
    fuzz_check(value->find('\n') == std::string::npos);
    // Strictly shorter than the input, because the key takes up part of the line.
    fuzz_check(value->size() < size);
  }
  return 0;
}
