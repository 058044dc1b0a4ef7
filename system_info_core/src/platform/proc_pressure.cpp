#include "platform/proc_pressure.hpp"

#include "platform/text.hpp"

namespace system_info_core::platform {

namespace {

std::optional<uint64_t> line_total(std::string_view rest) {
  std::optional<uint64_t> total;
  for (const std::string_view key : {"avg10=", "avg60=", "avg300=", "total="}) {
    const std::string_view field = next_field(rest, " ");
    if (!field.starts_with(key)) return std::nullopt;
    const std::string_view value = field.substr(key.size());
    if (key == "total=") total = parse_u64(value);
    else if (!parse_decimal(value)) return std::nullopt;
  }
  return total;
}

}  // namespace

std::optional<Pressure> parse_proc_pressure(std::string_view text) {
  Pressure out;
  Lines lines(text);
  while (auto line = lines.next()) {
    std::string_view rest = *line;
    const std::string_view prefix = next_field(rest, " ");
    if (prefix != "some" && prefix != "full") continue;
    const auto total = line_total(rest);
    if (!total) return std::nullopt;
    (prefix == "some" ? out.some_total : out.full_total) = total;
  }
  return out;
}

}  // namespace system_info_core::platform
