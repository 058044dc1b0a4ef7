/*
 * Finds the distribution's name and version, first in /etc/os-release and then in /etc/lsb-release
 * for whatever is still missing.
 */
#include "platform/os_release.hpp"

#include <utility>

#include "platform/file.hpp"
#include "platform/text.hpp"

namespace system_info_core::platform {

// `key` includes its "=" and must start the line, so "NAME=" does not match "PRETTY_NAME=". The
// first match wins and loses every double quote: VERSION_ID="22.04" gives 22.04.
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
  // Tests whether the keys were found, not their content: an empty value counts as found and is
  // not replaced from the second file.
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

}  // namespace system_info_core::platform
