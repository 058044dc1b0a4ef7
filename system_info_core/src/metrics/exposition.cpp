#include <algorithm>

#include "platform/text.hpp"
#include "system_info_core/metrics.hpp"

namespace system_info_core::metrics {

namespace {

// Label values: backslash, double quote and line feed, in both formats;
// bytes that are not UTF-8 (a mount point can hold any) become U+FFFD, as a
// scrape with invalid UTF-8 is rejected.
void label_value(std::string& out, std::string_view raw) {
  std::string repaired;
  std::string_view v = raw;
  if (!platform::is_valid_utf8(raw)) {
    repaired = platform::utf8_lossy(raw);
    v = repaired;
  }
  // Most values need no escape: appended whole.
  if (v.find_first_of("\\\"\n") == std::string_view::npos) {
    out.append(v);
    return;
  }
  for (const char c : v) {
    if (c == '\\') out.append("\\\\");
    else if (c == '"') out.append("\\\"");
    else if (c == '\n') out.append("\\n");
    else out.push_back(c);
  }
}

// HELP: backslash and line feed; OpenMetrics escapes the double quote too.
void help_text(std::string& out, std::string_view v, bool open_metrics) {
  if (v.find_first_of(open_metrics ? "\\\n\"" : "\\\n") == std::string_view::npos) {
    out.append(v);
    return;
  }
  for (const char c : v) {
    if (c == '\\') out.append("\\\\");
    else if (c == '\n') out.append("\\n");
    else if (c == '"' && open_metrics) out.append("\\\"");
    else out.push_back(c);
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

// The sample lines, the same in both formats.
void family_samples(std::string& out, const Family& f) {
  for (const Sample& s : f.samples) {
    out.append(f.name).append(s.suffix);
    // A summary's _sum and _count carry no quantile, a histogram's no le.
    const std::size_t width = s.suffix.empty() || s.suffix == "_bucket" ? f.label_names.size()
                                                                         : std::min(f.label_names.size(), s.labels.size());
    if (width > 0) {
      out.push_back('{');
      for (std::size_t i = 0; i < width; ++i) {
        if (i) out.push_back(',');
        out.append(f.label_names[i]).append("=\"");
        label_value(out, i < s.labels.size() ? s.labels[i] : std::string_view());
        out.push_back('"');
      }
      out.push_back('}');
    }
    out.push_back(' ');
    out.append(s.value).push_back('\n');
  }
}

}  // namespace

std::string exposition(const std::vector<Family>& families, bool open_metrics) {
  std::string out;
  out.reserve(64 * 1024);
  for (const Family& f : families) {
    family_header(out, f, open_metrics);
    family_samples(out, f);
  }
  if (open_metrics) out.append("# EOF\n");
  return out;
}

Expositions expositions(const std::vector<Family>& families) {
  Expositions out;
  out.text.reserve(64 * 1024);
  out.open_metrics.reserve(64 * 1024);
  for (const Family& f : families) {
    family_header(out.text, f, false);
    family_header(out.open_metrics, f, true);
    // Written once and copied: escaping and formatting cost more than the copy.
    const std::size_t from = out.text.size();
    family_samples(out.text, f);
    out.open_metrics.append(std::string_view(out.text).substr(from));
  }
  out.open_metrics.append("# EOF\n");
  return out;
}

}  // namespace system_info_core::metrics
