#include <algorithm>

#include "metrics/series_set.hpp"
#include "platform/text.hpp"
#include "system_info_core/metrics.hpp"

namespace system_info_core::metrics {

namespace {

// Backslash, double quote and line feed, in both formats.
void escaped(std::string& out, std::string_view v) {
  // Most values need no escape: appended whole.
  if (v.find_first_of("\\\"\n") == std::string_view::npos) {
    out.append(v);
    return;
  }
  for (const char c : v) {
    if (c == '\\')
      out.append("\\\\");
    else if (c == '"')
      out.append("\\\"");
    else if (c == '\n')
      out.append("\\n");
    else
      out.push_back(c);
  }
}

// A byte that is not part of valid UTF-8 (a mount point or an interface name
// may hold any) becomes the text \xff: the formats allow UTF-8 only, and one
// U+FFFD for every such byte would make names that differ only there one
// series. That text's backslash is escaped like any other (\\xff), as both
// formats allow no other escape (promtool and OpenMetrics parsers reject
// "\x"). A name holding the literal text "\xff" then has the same value; the
// later of two such series is left out (SeriesSet), never written twice.
void label_value(std::string& out, std::string_view raw) {
  if (platform::is_valid_utf8(raw)) return escaped(out, raw);
  escaped(out, platform::utf8_escaped(raw));
}

// HELP: backslash and line feed; OpenMetrics escapes the double quote too.
void help_text(std::string& out, std::string_view v, bool open_metrics) {
  if (v.find_first_of(open_metrics ? "\\\n\"" : "\\\n") == std::string_view::npos) {
    out.append(v);
    return;
  }
  for (const char c : v) {
    if (c == '\\')
      out.append("\\\\");
    else if (c == '\n')
      out.append("\\n");
    else if (c == '"' && open_metrics)
      out.append("\\\"");
    else
      out.push_back(c);
  }
}

const char* type_name(Type type, bool open_metrics) {
  switch (type) {
    case Type::counter: return "counter";
    case Type::gauge: return "gauge";
    case Type::summary: return "summary";
    case Type::histogram: return "histogram";
    case Type::untyped: break;
  }
  return open_metrics ? "unknown" : "untyped";
}

void family_header(std::string& out, const Family& f, bool open_metrics) {
  const char* type = type_name(f.type, open_metrics);
  // OpenMetrics names a counter family without the _total of its samples.
  std::string_view family = f.name;
  if (open_metrics && f.type == Type::counter && family.ends_with("_total")) family.remove_suffix(6);
  if (open_metrics) {
    out.append("# TYPE ").append(family).append(" ").append(type).append("\n# HELP ").append(family).append(" ");
    help_text(out, f.help, true);
    out.push_back('\n');
  } else {
    out.append("# HELP ").append(family).append(" ");
    help_text(out, f.help, false);
    out.append("\n# TYPE ").append(family).append(" ").append(type).push_back('\n');
  }
}

// The sample lines, the same in both formats; the number left out as
// repeating a label set.
std::size_t family_samples(std::string& out, const Family& f, SeriesSet& series) {
  series.start(f);
  std::size_t dropped = 0;
  for (std::size_t i = 0; i < f.samples.size(); ++i) {
    if (!series.first(i)) {
      ++dropped;
      continue;
    }
    const Sample& s = f.samples[i];
    out.append(f.name).append(s.suffix);
    // A summary's _sum and _count carry no quantile, a histogram's no le.
    const std::size_t width = s.suffix.empty() || s.suffix == "_bucket"
                                  ? f.label_names.size()
                                  : std::min(f.label_names.size(), s.labels.size());
    if (width > 0) {
      out.push_back('{');
      bool first = true;
      for (std::size_t l = 0; l < width; ++l) {
        const std::string_view value = l < s.labels.size() ? s.labels[l] : std::string_view();
        if (f.omit_empty_labels && value.empty()) continue;
        if (!first) out.push_back(',');
        first = false;
        out.append(f.label_names[l]).append("=\"");
        label_value(out, value);
        out.push_back('"');
      }
      if (first)
        out.pop_back();
      else
        out.push_back('}');
    }
    out.push_back(' ');
    out.append(s.value).push_back('\n');
  }
  return dropped;
}

}  // namespace

std::string exposition(const std::vector<Family>& families, bool open_metrics) {
  std::string out;
  out.reserve(std::size_t{64} * 1024);
  SeriesSet series;
  for (const Family& f : families) {
    family_header(out, f, open_metrics);
    family_samples(out, f, series);
  }
  if (open_metrics) out.append("# EOF\n");
  return out;
}

Expositions expositions(const std::vector<Family>& families) {
  Expositions out;
  out.text.reserve(std::size_t{64} * 1024);
  out.open_metrics.reserve(std::size_t{64} * 1024);
  SeriesSet series;
  for (const Family& f : families) {
    family_header(out.text, f, false);
    family_header(out.open_metrics, f, true);
    // Written once and copied: escaping and formatting cost more than the copy.
    const std::size_t from = out.text.size();
    out.duplicates_dropped += family_samples(out.text, f, series);
    out.open_metrics.append(std::string_view(out.text).substr(from));
  }
  out.open_metrics.append("# EOF\n");
  return out;
}

}  // namespace system_info_core::metrics
