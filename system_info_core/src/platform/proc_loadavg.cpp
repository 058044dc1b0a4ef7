/*
 * Checks that the first line's three leading fields are plain decimals and returns them as
 * unchanged text.
 */
#include "platform/proc_loadavg.hpp"

#include "platform/text.hpp"

namespace system_info_core::platform {

std::optional<std::array<std::string, 3>> parse_loadavg(std::string_view text) {
  const auto f = blank_fields(text.substr(0, text.find('\n')));
  if (f.size() < 3) return std::nullopt;
  std::array<std::string, 3> out;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string_view v = f[i];
    const std::size_t dot = v.find('.');
    // Without a dot, substr(0, npos) covers the whole field, so whole numbers pass the first test
    // alone.
    if (!all_digits(v.substr(0, dot)) || (dot != std::string_view::npos && !all_digits(v.substr(dot + 1))))
      return std::nullopt;
    out[i] = std::string(v);
  }
  return out;
}

}  // namespace system_info_core::platform
