/*
 * Reads two kinds of kstat table into rows of name and number. Both parsers pass over lines until
 * the header is recognised, then read data rows until the end or the first bad value. An error
 * clears the rows, so a result holds either an error or rows, not both.
 */
#include "platform/proc_spl_kstat.hpp"

#include "platform/text.hpp"

namespace system_info_core::platform {

namespace {

// Refuses a leading "+" before handing the text to parse_u64.
std::optional<uint64_t> go_uint(std::string_view s) { return s.starts_with('+') ? std::nullopt : parse_u64(s); }

}  // namespace

Kstat parse_kstat_named(std::string_view text, std::string_view types) {
  Kstat out;
  auto lines = Lines::as_written(text);
  while (const auto line = lines.next()) {
    const auto f = blank_fields(*line);
    if (!out.had_header) {
      out.had_header = f.size() == 3 && f[0] == "name" && f[1] == "type" && f[2] == "data";
      continue;
    }
    if (f.size() < 3) continue;
    if (f[0] == "dataset_name") {
      out.dataset_name = f[2];
      continue;
    }
    // The type must be a single character found in `types`: with "43", rows of type 3 and 4 are
    // read and others skipped before their value is looked at.
    if (f[1].size() != 1 || types.find(f[1][0]) == std::string_view::npos) continue;
    const auto v = go_uint(f[2]);
    if (!v) {
      out.error = "could not parse expected integer value for " + std::string(f[0]);
      break;
    }
    out.rows.emplace_back(std::string(f[0]), *v);
  }
  if (!out.error.empty()) out.rows.clear();
  return out;
}

Kstat parse_kstat_io(std::string_view text) {
  Kstat out;
  std::vector<std::string> names;
  auto lines = Lines::as_written(text);
  while (const auto line = lines.next()) {
    const auto f = blank_fields(*line);
    if (!out.had_header) {
      if (f.size() >= 12 && f[0] == "nread") {
        out.had_header = true;
        names.assign(f.begin(), f.end());
      }
      continue;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      // A row shorter than the header fails at the first name left without a value; fields beyond
      // the header are ignored.
      const auto v = i < f.size() ? go_uint(f[i]) : std::nullopt;
      if (!v) {
        out.error = "could not parse expected integer value for " + names[i];
        break;
      }
      out.rows.emplace_back(names[i], *v);
    }
    // The break above leaves only the column loop; this one stops the reading of rows.
    if (!out.error.empty()) break;
  }
  if (!out.error.empty()) out.rows.clear();
  return out;
}

}  // namespace system_info_core::platform
