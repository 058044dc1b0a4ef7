/*
 * Reads the "some" and "full" lines of a pressure text, each into its own optional. A line counts
 * only when all four of its values were found, so a caller never sees one partly filled with
 * defaults.
 */
#include "platform/proc_pressure.hpp"

#include "platform/text.hpp"

namespace system_info_core::platform {

namespace {

std::optional<PsiLine> parse_psi_fields(std::string_view rest) {
  PsiLine line;
  // One bit per required key: 1, 2 and 4 for the averages, 8 for the total. All present make 15; a
  // repeated key sets its bit again and cannot stand in for a missing one.
  unsigned seen = 0;
  for (std::string_view field = next_field(rest); !field.empty(); field = next_field(rest)) {
    auto eq = field.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view key = field.substr(0, eq);
    std::string_view value = field.substr(eq + 1);
    if (key == "total") {
      auto total = parse_u64(value);
      if (!total) return std::nullopt;
      line.total_micros = *total;
      seen |= 8;
      continue;
    }
    const struct {
      std::string_view key;
      double* slot;
      unsigned bit;
    } averages[] = {{"avg10", &line.avg10, 1}, {"avg60", &line.avg60, 2}, {"avg300", &line.avg300, 4}};
    for (const auto& a : averages) {
      if (key != a.key) continue;
      auto v = parse_decimal(value);
      if (!v) return std::nullopt;
      *a.slot = *v;
      seen |= a.bit;
    }
  }
  if (seen != 15) return std::nullopt;
  return line;
}

}  // namespace

PsiFile parse_pressure(std::string_view text) {
  PsiFile file;
  Lines lines(text);
  while (auto line = lines.next()) {
    std::string_view rest = *line;
    std::string_view kind = next_field(rest);
    if (kind != "some" && kind != "full") continue;
    auto& slot = kind == "some" ? file.some : file.full;
    // The first line of a kind that parses wins; a later one is tried only while the slot is still
    // empty.
    if (!slot) slot = parse_psi_fields(rest);
  }
  return file;
}

}  // namespace system_info_core::platform
