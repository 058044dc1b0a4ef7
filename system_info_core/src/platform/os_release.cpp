#include "platform/os_release.hpp"

#include "platform/file.hpp"
#include "platform/text.hpp"

namespace system_info_core::platform {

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

std::optional<std::string> lookup(const Root& root, std::string_view file, std::string_view key) {
  auto text = read_file(root, file);
  if (!text || !is_valid_utf8(*text)) return std::nullopt;
  return find_release_value(*text, key);
}

}  // namespace

std::optional<std::string> read_release_value(const Root& root, ReleaseKey key) {
  const bool name = key == ReleaseKey::name;
  if (auto v = lookup(root, "/etc/os-release", name ? "NAME=" : "VERSION_ID=")) return v;
  return lookup(root, "/etc/lsb-release", name ? "DISTRIB_ID=" : "DISTRIB_RELEASE=");
}

}  // namespace system_info_core::platform
