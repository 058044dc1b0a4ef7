/*
 * Writes metric families and collector outcomes as compact JSON, built by hand in one string.
 * Names, help, label values and sample values go through one quoting helper. A family becomes a
 * positional array of name, type, help, label names and samples, so a reader finds each part by
 * its place and not by a key. A SeriesSet is asked about the samples in index order, and repeats
 * of a label set already written are left out.
 */
#include <cstdio>

#include "metrics/json_text.hpp"
#include "metrics/series_set.hpp"
#include "platform/text.hpp"
#include "system_info_core/metrics.hpp"

namespace system_info_core::metrics {

namespace {

void quoted(std::string& out, std::string_view s) {
  out.push_back('"');
  for (const char c : s) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (c == '\n') {
      out.append("\\n");
    } else if (u < 0x20 || u == 0x7f) {
      char buf[8];
      static_cast<void>(std::snprintf(buf, sizeof buf, "\\u%04x", u));  // six bytes and the nul always fit
      out.append(buf);
    } else {
      out.push_back(c);
    }
  }
  out.push_back('"');
}

}  // namespace

void append_json_string(std::string& out, std::string_view s) { quoted(out, s); }

std::string families_json(const std::vector<Family>& families) {
  std::string out;
  out.reserve(std::size_t{64} * 1024);
  out.push_back('[');
  bool first_family = true;
  SeriesSet series;
  for (const Family& f : families) {
    if (!first_family) out.push_back(',');
    first_family = false;
    out.push_back('[');
    quoted(out, f.name);
    out.append(f.type == Type::counter     ? ",\"counter\","
               : f.type == Type::gauge     ? ",\"gauge\","
               : f.type == Type::summary   ? ",\"summary\","
               : f.type == Type::histogram ? ",\"histogram\","
                                           : ",\"untyped\",");
    quoted(out, f.help);
    out.append(",[");
    for (std::size_t i = 0; i < f.label_names.size(); ++i) {
      if (i) out.push_back(',');
      quoted(out, f.label_names[i]);
    }
    out.append("],[");
    series.start(f);
    bool first_sample = true;
    for (std::size_t i = 0; i < f.samples.size(); ++i) {
      // Asked before the comma is written, so a dropped sample leaves no stray one behind.
      if (!series.first(i)) continue;
      const Sample& sample = f.samples[i];
      if (!first_sample) out.push_back(',');
      first_sample = false;
      out.push_back('[');
      // A summary's or histogram's samples as wide as the label names (a
      // _sum's missing quantile as ""), so that the value and suffix are
      // always at the same place; other samples as they are stored.
      const bool parts = f.type == Type::summary || f.type == Type::histogram;
      const std::size_t width = parts ? f.label_names.size() : sample.labels.size();
      // With label names job and quantile, a _sum sample that holds only job "a" and the value 12
      // is written as ["a","","12","_sum"].
      for (std::size_t l = 0; l < width; ++l) {
        const std::string_view v = l < sample.labels.size() ? std::string_view(sample.labels[l]) : std::string_view();
        if (platform::is_valid_utf8(v))
          quoted(out, v);
        else
          quoted(out, platform::utf8_escaped(v));
        out.push_back(',');
      }
      quoted(out, sample.value);
      if (!sample.suffix.empty()) {
        out.push_back(',');
        quoted(out, sample.suffix);
      }
      out.push_back(']');
    }
    out.append("]]");
  }
  out.push_back(']');
  return out;
}

std::string outcomes_json(const std::vector<CollectorOutcome>& outcomes) {
  std::string out = "[";
  for (const auto& o : outcomes) {
    // Anything past the opening bracket means an outcome is already there.
    if (out.size() > 1) out.push_back(',');
    out.push_back('[');
    quoted(out, o.name);
    out.append(o.success ? ",true," : ",false,");
    quoted(out, o.error);
    out.append(o.no_data ? ",true]" : ",false]");
  }
  out.push_back(']');
  return out;
}

}  // namespace system_info_core::metrics
