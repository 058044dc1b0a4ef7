/*
 * Finds distribution names and versions in os-release style text, in two separate ways. The lookup
 * path scans for a literal line prefix and strips double quotes, and a second file fills in
 * whatever the first did not give. The map parser instead splits each assignment at its first "="
 * and undoes shell quoting. Text that is unreadable or not UTF-8 counts as absent in the lookup
 * path; the parser works on text its caller already holds.
 */
#include "platform/os_release.hpp"

#include <utility>

#include "platform/file.hpp"
#include "platform/text.hpp"

namespace system_info_core::platform {

// The key carries its own "=" and must start the line, so "NAME=" does not match "PRETTY_NAME=". A
// line with nothing after the key gives an empty string, not none.
std::optional<std::string> find_release_value(std::string_view text, std::string_view key) {
  Lines lines(text);
  while (auto line = lines.next()) {
    if (!line->starts_with(key)) continue;
    std::string value;
    for (char c : line->substr(key.size()))
      if (c != '"') value.push_back(c);
    return value;
  }
  return std::nullopt;
}

namespace {

// The file's text when it can be read and is UTF-8.
std::optional<std::string> release_text(const Root& root, std::string_view file) {
  auto text = read_file(root, file);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return text;
}

}  // namespace

ReleaseValues read_release_values(const Root& root) {
  ReleaseValues v;
  if (auto text = release_text(root, "/etc/os-release")) {
    v.name = find_release_value(*text, "NAME=");
    v.version = find_release_value(*text, "VERSION_ID=");
  }
  // An empty value counts as found, so it does not bring in the second file.
  if (v.name && v.version) return v;
  if (auto text = release_text(root, "/etc/lsb-release")) {
    if (!v.name) v.name = find_release_value(*text, "DISTRIB_ID=");
    if (!v.version) v.version = find_release_value(*text, "DISTRIB_RELEASE=");
  }
  return v;
}

std::optional<std::string> read_release_value(const Root& root, ReleaseKey key) {
  auto v = read_release_values(root);
  return key == ReleaseKey::name ? std::move(v.name) : std::move(v.version);
}

std::map<std::string, std::string> parse_os_release(std::string_view text) {
  auto is_blank = [](char c) { return c == ' ' || c == '\t'; };
  std::map<std::string, std::string> out;
  Lines lines(text);
  while (auto line = lines.next()) {
    std::string_view l = *line;
    while (!l.empty() && is_blank(l.front())) l.remove_prefix(1);
    if (l.empty() || l.front() == '#') continue;
    const std::size_t eq = l.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    const std::string key(l.substr(0, eq));
    std::string_view raw = l.substr(eq + 1);
    while (!raw.empty() && is_blank(raw.back())) raw.remove_suffix(1);
    std::string value;
    char quote = 0;
    for (std::size_t i = 0; i < raw.size(); ++i) {
      const char c = raw[i];
      // Quotes may open and close anywhere in the value. The text "a\"b" in double quotes gives
      // a"b, while inside single quotes a backslash is kept as written.
      if (quote == 0 && (c == '"' || c == '\''))
        quote = c;
      else if (quote != 0 && c == quote)
        quote = 0;
      else if (c == '\\' && quote != '\'' && i + 1 < raw.size())
        value.push_back(raw[++i]);
      else
        value.push_back(c);
    }
    out[key] = std::move(value);
  }
  return out;
}

std::string os_version_number(std::string_view v) {
  std::size_t i = 0;
  while (i < v.size() && v[i] >= '0' && v[i] <= '9') ++i;
  // "22.04.1" gives "22.04", "07." gives "7" and "rolling" gives "0".
  if (i == 0) return "0";
  std::size_t end = i;
  if (i < v.size() && v[i] == '.') {
    end = i + 1;
    while (end < v.size() && v[end] >= '0' && v[end] <= '9') ++end;
  }
  std::string out(v.substr(0, end));
  if (out.back() == '.') out.pop_back();
  // As a number's text: no leading zeros on the whole part.
  std::size_t z = 0;
  while (z + 1 < out.size() && out[z] == '0' && out[z + 1] != '.') ++z;
  return out.substr(z);
}

}  // namespace system_info_core::platform
