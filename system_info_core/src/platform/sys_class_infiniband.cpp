/*
 * Extracts the leading figure of two port files; a missing separator or an unreadable figure gives
 * none.
 */
#include "platform/sys_class_infiniband.hpp"

#include "platform/text.hpp"

namespace system_info_core::platform {

std::optional<uint64_t> parse_infiniband_state(std::string_view text) {
  const auto colon = text.find(':');
  if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos) return std::nullopt;
  const auto id = parse_u64(trim(text.substr(0, colon)));
  if (!id || *id > UINT32_MAX) return std::nullopt;
  return id;
}

std::optional<uint64_t> parse_infiniband_rate(std::string_view text) {
  const auto space = text.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const auto gbits = parse_decimal(trim(text.substr(0, space)));
  if (!gbits || *gbits < 0) return std::nullopt;
  const double bytes = static_cast<double>(static_cast<float>(*gbits)) * 125000000;
  // Converting a double past the integer range is undefined, so it is capped first; the literal
  // rounds to 2^64, the first value that does not fit. "40 Gb/sec" gives 5000000000.
  return bytes >= 18446744073709551615.0 ? UINT64_MAX : static_cast<uint64_t>(bytes);
}

}  // namespace system_info_core::platform
