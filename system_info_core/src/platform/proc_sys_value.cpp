/*
 * Reads a file holding one unsigned number, reporting how the read went apart from the value.
 */
#include "platform/proc_sys_value.hpp"

#include <string>

#include "platform/text.hpp"

namespace system_info_core::platform {

std::optional<uint64_t> parse_uint_value(std::string_view text) {
  const std::string_view t = trim(text);
  // strconv.ParseUint takes no sign.
  if (t.starts_with('+')) return std::nullopt;
  return parse_u64(t);
}

UintValue read_uint_value(const Root& root, std::string_view absolute) {
  std::string text;
  UintValue out;
  out.source = read_source(root, absolute, text);
  // An ok source with no value thus means the text was read but is not a number.
  if (out.source == Source::ok) out.value = parse_uint_value(text);
  return out;
}

}  // namespace system_info_core::platform
