/*
 * Splits a zone name into its base and index, and rewrites a name so that only ASCII letters,
 * digits and underscores remain.
 */
#include "platform/sys_class_powercap.hpp"

#include "platform/sysfs_value.hpp"
#include "platform/text.hpp"

namespace system_info_core::platform {

std::optional<RaplZoneName> parse_rapl_zone_name(std::string_view text) {
  const std::string_view name = trim(text);
  const auto dash = name.find('-');
  // Only a single dash marks an index: "package-0" splits into "package" and 0, while "dram" and
  // "a-b-c" stay whole without one.
  if (dash == std::string_view::npos || name.find('-', dash + 1) != std::string_view::npos)
    return RaplZoneName{std::string(name), std::nullopt};
  const auto index = parse_decimal_int64(name.substr(dash + 1));
  if (!index) return std::nullopt;
  return RaplZoneName{std::string(name.substr(0, dash)), index};
}

std::string sanitize_metric_name(std::string_view name) {
  auto invalid = [](char c) {
    return !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_');
  };
  auto skip = [&](std::size_t i, auto&& keep) {
    while (i < name.size() && keep(name[i])) ++i;
    return i;
  };
  auto underscore = [](char c) { return c == '_'; };
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t j = skip(i, underscore);
    const std::size_t k = skip(j, invalid);
    // Invalid characters absorb the underscores on both sides, so "a_-_b" becomes "a_b"; a run of
    // underscores with no invalid character after it is copied unchanged, so "a__b" stays.
    if (k > j) {
      out.push_back('_');
      i = skip(k, underscore);
    } else if (j > i) {
      out.append(name.substr(i, j - i));
      i = j;
    } else {
      out.push_back(name[i++]);
    }
  }
  return out;
}

}  // namespace system_info_core::platform
