/*
 * Reads the Prometheus text exposition format into families and prints doubles as Go does. A
 * Parser walks the text line by line: comment lines set a family's help and type, and sample lines
 * add metrics to it. Both find their family through the same lookup, which also sends the _sum,
 * _count and _bucket names to the summary or histogram they belong to, so a TYPE line has to come
 * before its samples. The first bad line ends the parse with an error that names it, and no
 * families are returned then.
 */
#include "metrics/text_format.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

namespace system_info_core::metrics {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }
bool name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }
bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9'); }
// A colon is allowed in metric names but not in label names.
bool label_start(char c) { return name_start(c) && c != ':'; }
bool label_char(char c) { return label_start(c) || (c >= '0' && c <= '9'); }

bool ends_with(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// Only `a` is folded, so `b` must be given in lower case.
bool equal_folded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

// Go's strconv.ParseFloat as the Go client calls it: decimal text, inf,
// infinity and nan in any case; no hex, no underscores; out of range is
// refused.
std::optional<double> parse_float(std::string_view s) {
  // The grammar is checked by hand first, because strtod alone would also take leading blanks, hex
  // numbers and a number followed by other text.
  std::string_view body = s;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
  // A match means `body` is not empty, so s[0] exists.
  if (equal_folded(body, "inf") || equal_folded(body, "infinity")) return s[0] == '-' ? -HUGE_VAL : HUGE_VAL;
  // The sizes differ when a sign was cut off: "nan" is taken, "+nan" is not.
  if (equal_folded(body, "nan")) return body.size() == s.size() ? std::optional<double>(NAN) : std::nullopt;
  std::size_t i = 0, digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  }
  // Digits on both sides of the dot are counted together, so "5." and ".5" pass and "." does not.
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    const std::size_t from = i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i;
    if (i == from) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  // strtod needs a terminating nul, which a view into the middle of a line does not have.
  const std::string text(s);
  errno = 0;
  const double v = std::strtod(text.c_str(), nullptr);
  // ERANGE is also set for numbers too small to hold, and those are accepted as the tiny value or
  // 0 that strtod returns. "1e999" is refused.
  if (errno == ERANGE && std::isinf(v)) return std::nullopt;
  return v;
}

std::optional<int64_t> parse_int64(std::string_view s) {
  if (s.empty()) return std::nullopt;
  std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
  if (i == s.size()) return std::nullopt;
  for (std::size_t j = i; j < s.size(); ++j)
    if (s[j] < '0' || s[j] > '9') return std::nullopt;
  const std::string text(s);
  errno = 0;
  const long long v = std::strtoll(text.c_str(), nullptr, 10);
  // strtoll returns the nearest limit on overflow, so only errno tells that apart from a real
  // limit value.
  if (errno == ERANGE) return std::nullopt;
  return v;
}

// Holds the state of one parse. The text is only viewed and must outlive the object, and run()
// moves the families out, so an object serves for one run.
class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  TextParse run() {
    TextParse out;
    std::size_t start = 0;
    std::size_t number = 0;
    while (start < text_.size()) {
      std::size_t end = text_.find('\n', start);
      // The Go parser wants every line ended, the last one too.
      if (end == std::string_view::npos) {
        // Blanks after the last line feed are no line and pass. `number` counts finished lines,
        // hence the + 1 for the one cut short.
        if (!only_blanks(text_.substr(start))) {
          out.error = "line " + std::to_string(number + 1) + ": unexpected end of input stream";
          return out;
        }
        break;
      }
      ++number;
      if (!line(text_.substr(start, end - start))) {
        out.error = "line " + std::to_string(number) + ": " + error_;
        return out;
      }
      start = end + 1;
    }
    // Families come out sorted by name, the order of the map. One that had only HELP or TYPE lines
    // has no metrics and is left out.
    for (auto& [name, f] : families_)
      if (!f.metrics.empty()) out.families.push_back(std::move(f));
    return out;
  }

 private:
  // Where a sample name leads: the family, and which part of a summary or histogram the name
  // stands for. The pointer stays good while families are added, as std::map does not move its
  // elements.
  struct Current {
    TextFamily* family = nullptr;
    enum class Part { plain, sum, count, bucket } part = Part::plain;
  };

  static bool only_blanks(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return is_blank(c); });
  }

  // Returns false so that a caller can store the message and leave in one statement.
  bool fault(std::string message) {
    error_ = std::move(message);
    return false;
  }

  // The family a name belongs to: its own, else that of a summary or
  // histogram it is the _sum, _count or _bucket of, else a new one.
  Current family_of(const std::string& name) {
    // An exact name wins, so a family declared as "jobs_count" keeps its samples even if a summary
    // "jobs" exists.
    if (auto it = families_.find(name); it != families_.end()) return {&it->second};
    auto base = [&](std::string_view tail) -> TextFamily* {
      if (!ends_with(name, tail)) return nullptr;
      auto it = families_.find(name.substr(0, name.size() - tail.size()));
      return it == families_.end() ? nullptr : &it->second;
    };
    // The type has to match too: "rpc_count" belongs to "rpc" only once that is known as a summary
    // or, below, a histogram. Otherwise it becomes a family of its own. "_bucket" is tried for
    // histograms alone.
    for (auto [tail, part] : {std::pair{"_sum", Current::Part::sum}, std::pair{"_count", Current::Part::count}}) {
      if (TextFamily* f = base(tail); f && f->type == Type::summary) return {f, part};
    }
    for (auto [tail, part] : {std::pair{"_sum", Current::Part::sum}, std::pair{"_count", Current::Part::count},
                              std::pair{"_bucket", Current::Part::bucket}}) {
      if (TextFamily* f = base(tail); f && f->type == Type::histogram) return {f, part};
    }
    auto& f = families_[name];
    f.name = name;
    return {&f};
  }

  // Cuts the name off the front of `rest`. If the first character cannot start a name, it returns
  // an empty view and leaves `rest` as it was, which callers report as a fault.
  static std::string_view take_name(std::string_view& rest) {
    std::size_t n = 0;
    if (!rest.empty() && name_start(rest[0]))
      while (n < rest.size() && name_char(rest[n])) ++n;
    const auto name = rest.substr(0, n);
    rest.remove_prefix(n);
    return name;
  }

  static void skip_blanks(std::string_view& rest) {
    while (!rest.empty() && is_blank(rest.front())) rest.remove_prefix(1);
  }

  bool line(std::string_view rest) {
    skip_blanks(rest);
    if (rest.empty()) return true;
    if (rest.front() == '#') return comment(rest.substr(1));
    return sample(rest);
  }

  bool comment(std::string_view rest) {
    skip_blanks(rest);
    std::size_t n = 0;
    while (n < rest.size() && !is_blank(rest[n])) ++n;
    const std::string_view keyword = rest.substr(0, n);
    if (keyword != "HELP" && keyword != "TYPE") return true;  // an ordinary comment
    rest.remove_prefix(n);
    skip_blanks(rest);
    if (rest.empty()) return true;
    const std::string name(take_name(rest));
    if (name.empty()) return fault("invalid metric name in comment");
    // After "# TYPE rpc summary", a comment on "rpc_sum" applies to rpc itself, so its HELP can
    // clash with the one rpc already has.
    TextFamily& f = *family_of(name).family;
    skip_blanks(rest);
    if (rest.empty()) return true;  // nothing said: a plain comment after all
    if (keyword == "HELP") {
      if (f.help) return fault("second HELP line for metric name \"" + f.name + "\"");
      std::string help;
      for (std::size_t i = 0; i < rest.size(); ++i) {
        if (rest[i] != '\\') {
          help.push_back(rest[i]);
          continue;
        }
        if (++i == rest.size()) return fault("invalid escape sequence in HELP");
        if (rest[i] == '\\')
          help.push_back('\\');
        else if (rest[i] == 'n')
          help.push_back('\n');
        else
          return fault("invalid escape sequence '\\" + std::string(1, rest[i]) + "'");
      }
      f.help = std::move(help);
      return true;
    }
    // A sample settles the type as much as a TYPE line does. A later change would leave metrics
    // already stored in the shape of the old type. HELP lines may still follow.
    if (typed_.count(f.name) || !f.metrics.empty())
      return fault("second TYPE line for metric name \"" + f.name + "\", or TYPE reported after samples");
    static constexpr std::pair<const char*, Type> kTypes[] = {{"counter", Type::counter},
                                                              {"gauge", Type::gauge},
                                                              {"summary", Type::summary},
                                                              {"histogram", Type::histogram},
                                                              {"untyped", Type::untyped}};
    for (auto [word, type] : kTypes) {
      // The whole rest of the line is compared, so "Gauge" is accepted but "gauge" with a blank
      // after it is unknown.
      if (equal_folded(rest, word)) {
        f.type = type;
        typed_.insert(f.name);
        return true;
      }
    }
    return fault("unknown metric type \"" + std::string(rest) + "\"");
  }

  // Reads name, optional {labels}, value and optional timestamp. The family is changed only after
  // the whole line has been checked, apart from its type being settled.
  bool sample(std::string_view rest) {
    const std::string name(take_name(rest));
    if (name.empty()) return fault("invalid metric name");
    Current cur = family_of(name);
    TextFamily& f = *cur.family;
    typed_.insert(f.name);  // untyped from here on unless it said otherwise
    const bool summary = f.type == Type::summary;
    const bool histogram = f.type == Type::histogram;
    std::vector<std::pair<std::string, std::string>> labels;
    // Kept apart from `labels`, so that all lines of one summary or histogram have the same label
    // set and can be joined below. In other families, quantile and le are ordinary labels.
    std::optional<double> quantile, bound;
    skip_blanks(rest);
    if (!rest.empty() && rest.front() == '{') {
      rest.remove_prefix(1);
      for (;;) {
        skip_blanks(rest);
        // Tested at the top of each round, which allows both "{}" and a comma before the closing
        // brace.
        if (!rest.empty() && rest.front() == '}') break;
        std::size_t n = 0;
        if (!rest.empty() && label_start(rest[0]))
          while (n < rest.size() && label_char(rest[n])) ++n;
        if (n == 0) return fault("invalid label name for metric \"" + f.name + "\"");
        std::string label(rest.substr(0, n));
        rest.remove_prefix(n);
        if (label == "__name__") return fault("label name \"__name__\" is reserved");
        skip_blanks(rest);
        if (rest.empty() || rest.front() != '=') return fault("expected '=' after label name \"" + label + "\"");
        rest.remove_prefix(1);
        skip_blanks(rest);
        if (rest.empty() || rest.front() != '"') return fault("expected '\"' at start of label value");
        rest.remove_prefix(1);
        std::string value;
        bool closed = false;
        // Inside the quotes, commas, braces and '#' are plain text; only an unescaped quote ends
        // the value.
        while (!rest.empty()) {
          const char c = rest.front();
          rest.remove_prefix(1);
          if (c == '"') {
            closed = true;
            break;
          }
          if (c != '\\') {
            value.push_back(c);
            continue;
          }
          // The line ends in a backslash: `closed` is still false, so it is reported as an
          // unclosed value.
          if (rest.empty()) break;
          const char e = rest.front();
          rest.remove_prefix(1);
          if (e == '"' || e == '\\')
            value.push_back(e);
          else if (e == 'n')
            value.push_back('\n');
          else
            return fault("invalid escape sequence '\\" + std::string(1, e) + "' in label value");
        }
        if (!closed) return fault("label value for \"" + label + "\" is not closed");
        // quantile and le never enter `labels`, so a repeat of them shows only in their optionals.
        // This must come before the assignments below, which would overwrite the first value.
        const bool seen = std::any_of(labels.begin(), labels.end(), [&](const auto& l) { return l.first == label; }) ||
                          (summary && label == "quantile" && quantile) || (histogram && label == "le" && bound);
        if (seen) return fault("duplicate label names for metric \"" + f.name + "\"");
        if (summary && label == "quantile") {
          quantile = parse_float(value);
          if (!quantile) return fault("expected float as value for 'quantile' label, got \"" + value + "\"");
        } else if (histogram && label == "le") {
          bound = parse_float(value);
          if (!bound) return fault("expected float as value for 'le' label, got \"" + value + "\"");
        } else {
          labels.emplace_back(std::move(label), std::move(value));
        }
        skip_blanks(rest);
        if (!rest.empty() && rest.front() == ',') {
          rest.remove_prefix(1);
          continue;
        }
        if (!rest.empty() && rest.front() == '}') break;
        return fault("unexpected end of label value for metric \"" + f.name + "\"");
      }
      rest.remove_prefix(1);
      skip_blanks(rest);
    }
    // The value is everything up to the next blank, so "12abc" is refused as a whole and not read
    // as 12.
    std::size_t n = 0;
    while (n < rest.size() && !is_blank(rest[n])) ++n;
    const auto value = parse_float(rest.substr(0, n));
    if (!value) return fault("expected float as value, got \"" + std::string(rest.substr(0, n)) + "\"");
    rest.remove_prefix(n);
    bool has_timestamp = false;
    // A blank after the value calls for a timestamp, so a line that ends in a blank is refused.
    // The timestamp must fit an int64, but only its presence is kept.
    if (!rest.empty()) {
      skip_blanks(rest);
      std::size_t m = 0;
      while (m < rest.size() && !is_blank(rest[m])) ++m;
      if (!parse_int64(rest.substr(0, m)))
        return fault("expected integer as timestamp, got \"" + std::string(rest.substr(0, m)) + "\"");
      rest.remove_prefix(m);
      skip_blanks(rest);
      if (!rest.empty()) return fault("spurious string after timestamp: \"" + std::string(rest) + "\"");
      has_timestamp = true;
    }

    TextMetric* metric = nullptr;
    if (summary || histogram) {
      // One metric per label set, whichever of its lines comes first.
      auto key = labels;
      // Sorted so that {a="1",b="2"} and {b="2",a="1"} fall into one metric, which keeps the label
      // order of its first line.
      std::sort(key.begin(), key.end());
      // Holds the index in f.metrics plus one, as a new map entry starts at 0 and 0 must mean
      // "none yet": the first label set gets 1 and lives at metrics[0]. An index and not a
      // pointer, because emplace_back may move the metrics.
      auto& slot = grouped_[{f.name, key}];
      if (slot == 0) {
        f.metrics.emplace_back().labels = labels;
        slot = f.metrics.size();
      }
      metric = &f.metrics[slot - 1];
    } else {
      // Samples of the other types are never joined; a repeated label set gives a second metric.
      metric = &f.metrics.emplace_back();
      metric->labels = std::move(labels);
    }
    // One line with a timestamp marks the whole summary or histogram.
    metric->has_timestamp = metric->has_timestamp || has_timestamp;
    using Part = Current::Part;
    // The name's suffix decides first, so a quantile label on a _sum or _count line is read but
    // not used. Counts lose any fraction: 2.9 is stored as 2.
    if (summary) {
      if (cur.part == Part::count)
        metric->count = static_cast<uint64_t>(*value);
      else if (cur.part == Part::sum)
        metric->sum = *value;
      else if (quantile)
        metric->quantiles.emplace_back(*quantile, *value);
    } else if (histogram) {
      if (cur.part == Part::count)
        metric->count = static_cast<uint64_t>(*value);
      else if (cur.part == Part::sum)
        metric->sum = *value;
      else if (bound)
        metric->buckets.emplace_back(*bound, static_cast<uint64_t>(*value));
    } else {
      metric->value = *value;
    }
    return true;
  }

  std::string_view text_;
  std::string error_;
  // Current points into this map, so it has to be a container whose elements stay in place on
  // insertion.
  std::map<std::string, TextFamily> families_;
  std::set<std::string> typed_;  // families whose type is settled (a TYPE line or a sample)
  // Keyed by family name and sorted labels.
  std::map<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>, std::size_t> grouped_;
};

}  // namespace

TextParse parse_text_format(std::string_view text) { return Parser(text).run(); }

std::string go_float(double v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  if (v == 0) return "0";
  // The fewest significant digits that read back as v.
  char buffer[40];
  int precision = 1;
  // Tries one digit more each round. Seventeen significant digits identify any IEEE double, so the
  // loop can end there without a test.
  for (; precision < 17; ++precision) {
    static_cast<void>(
        std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, v));  // the buffer holds the widest value
    if (std::strtod(buffer, nullptr) == v) break;
  }
  // When the loop ends without a break, the buffer still holds the 16-digit text and has to be
  // written again with 17.
  static_cast<void>(
      std::snprintf(buffer, sizeof buffer, "%.*e", precision - 1, v));  // the buffer holds the widest value
  const std::string_view e(buffer);
  const bool negative = e[0] == '-';
  const std::size_t mark = e.find('e');
  std::string digits;
  // Leaves the bare digits: -12.5 is printed as "-1.25e+01", which gives "125" and the exponent 1.
  for (std::size_t i = negative ? 1 : 0; i < mark; ++i)
    if (e[i] != '.') digits.push_back(e[i]);
  const int exponent = std::atoi(buffer + mark + 1);
  std::string out = negative ? "-" : "";
  // Go's 'g' with the shortest digits takes the exponent form when the
  // exponent is below -4 or at least 6.
  if (exponent < -4 || exponent >= 6) {
    // 1234567 becomes 1.234567e+06, and a single digit gets no dot: 1e+06. The exponent has at
    // least two digits.
    out.push_back(digits[0]);
    if (digits.size() > 1) out.append(".").append(digits, 1, std::string::npos);
    char tail[16];
    static_cast<void>(std::snprintf(tail, sizeof tail, "e%c%02d", exponent < 0 ? '-' : '+',
                                    exponent < 0 ? -exponent : exponent));  // the buffer holds the widest value
    return out.append(tail);
  }
  // 0.00025 has the digits "25" and the exponent -4, so three zeros go between "0." and the
  // digits.
  if (exponent < 0) return out.append("0.").append(static_cast<std::size_t>(-exponent - 1), '0').append(digits);
  // The number of digits before the dot. 1500 has the digits "15" and four whole places, so two
  // zeros are added; "125" with two places is split into 12.5.
  const auto whole = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= whole) return out.append(digits).append(whole - digits.size(), '0');
  return out.append(digits, 0, whole).append(".").append(digits, whole, std::string::npos);
}

}  // namespace system_info_core::metrics
