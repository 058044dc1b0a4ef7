#include <cstdint>
#include <cstring>
#include <limits>

#include "metrics/json_text.hpp"
#include "metrics/series_set.hpp"
#include "platform/text.hpp"
#include "system_info_core/metrics.hpp"

namespace system_info_core::metrics {

namespace {

void append_u32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

void append_number(std::string& out, std::size_t v) { out.append(std::to_string(v)); }

}  // namespace

std::string families_columns(const std::vector<Family>& families) {
  // The samples kept as the exposition keeps them: a label set repeated in
  // its family is left out, so the registry never writes one series twice.
  SeriesSet series;
  std::vector<std::vector<std::size_t>> kept(families.size());
  std::size_t total = 0;
  for (std::size_t k = 0; k < families.size(); ++k) {
    const Family& f = families[k];
    series.start(f);
    kept[k].reserve(f.samples.size());
    for (std::size_t i = 0; i < f.samples.size(); ++i)
      if (series.first(i)) kept[k].push_back(i);
    total += kept[k].size();
  }

  // Values first, so that they start 8-aligned right after the head; the
  // label sections follow, each one JSON array that a reader keeps decoded
  // for as long as its bytes stay the same.
  std::string values(total * sizeof(double), '\0');
  std::string labels;
  std::string head;
  head.push_back('[');
  std::size_t index = 0;
  for (std::size_t k = 0; k < families.size(); ++k) {
    const Family& f = families[k];
    if (head.size() > 1) head.push_back(',');
    head.push_back('[');
    append_json_string(head, f.name);
    head.append(f.type == Type::counter     ? ",\"counter\","
                : f.type == Type::gauge     ? ",\"gauge\","
                : f.type == Type::summary   ? ",\"summary\","
                : f.type == Type::histogram ? ",\"histogram\","
                                            : ",\"untyped\",");
    append_json_string(head, f.help);
    head.append(",[");
    for (std::size_t i = 0; i < f.label_names.size(); ++i) {
      if (i) head.push_back(',');
      append_json_string(head, f.label_names[i]);
    }
    head.append("],");
    append_number(head, kept[k].size());
    head.push_back(',');
    append_number(head, index);
    const std::size_t labels_start = labels.size();
    if (!f.label_names.empty() && !kept[k].empty()) {
      labels.push_back('[');
      bool first = true;
      for (const std::size_t i : kept[k]) {
        const Sample& s = f.samples[i];
        // One value a label name, row by row; a missing one (a _sum's or
        // _count's last) is empty, so that every row is as wide as the names.
        for (std::size_t l = 0; l < f.label_names.size(); ++l) {
          if (!first) labels.push_back(',');
          first = false;
          const std::string_view v = l < s.labels.size() ? std::string_view(s.labels[l]) : std::string_view();
          // As the exposition writes it: JSON carries UTF-8 only.
          if (platform::is_valid_utf8(v))
            append_json_string(labels, v);
          else
            append_json_string(labels, platform::utf8_escaped(v));
        }
      }
      labels.push_back(']');
    }
    head.push_back(',');
    append_number(head, labels_start);
    head.push_back(',');
    append_number(head, labels.size());
    // A summary's or histogram's samples name their part: one suffix per
    // sample ("" for a quantile), only for those families.
    if (f.type == Type::summary || f.type == Type::histogram) {
      head.append(",[");
      bool first = true;
      for (const std::size_t i : kept[k]) {
        if (!first) head.push_back(',');
        first = false;
        append_json_string(head, f.samples[i].suffix);
      }
      head.push_back(']');
    }
    head.push_back(']');
    for (const std::size_t i : kept[k]) {
      // What Number() gives the same text, so both ways in print one figure.
      const double v = platform::parse_decimal(f.samples[i].value).value_or(std::numeric_limits<double>::quiet_NaN());
      std::memcpy(values.data() + index * sizeof(double), &v, sizeof v);
      ++index;
    }
  }
  head.push_back(']');

  const std::size_t values_at = (8 + head.size() + 7) / 8 * 8;
  std::string out;
  out.reserve(values_at + values.size() + labels.size());
  append_u32(out, static_cast<uint32_t>(head.size()));
  append_u32(out, static_cast<uint32_t>(values_at));
  out.append(head);
  out.resize(values_at, ' ');
  out.append(values);
  out.append(labels);
  return out;
}

}  // namespace system_info_core::metrics
