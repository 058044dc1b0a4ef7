#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>

// The fuzzer's bytes as text.
inline std::string_view fuzz_text(const uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

// Targets that need two texts (two readings of one file, or two files) take
// them from one input split at the first line "====". Without that line both
// halves are the whole input.
inline std::pair<std::string_view, std::string_view> fuzz_halves(std::string_view text) {
  constexpr std::string_view kSeparator = "\n====\n";
  auto at = text.find(kSeparator);
  if (at == std::string_view::npos) return {text, text};
  return {text.substr(0, at + 1), text.substr(at + kSeparator.size())};
}

// Stops the run when an invariant fails; libFuzzer keeps the input.
inline void fuzz_check(bool ok) {
  if (!ok) __builtin_trap();
}
