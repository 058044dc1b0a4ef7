#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "system_info_core/root.hpp"

namespace system_info_core::platform {

enum class ReleaseKey { name, version };

// The value of the first line that begins with `key` (byte for byte, from the
// line's first character), every double quote removed and nothing else
// touched. None without such a line.
std::optional<std::string> find_release_value(std::string_view text, std::string_view key);

// /etc/os-release ("NAME=", "VERSION_ID="), falling back per key to
// /etc/lsb-release ("DISTRIB_ID=", "DISTRIB_RELEASE=") when the first file is
// unreadable, not UTF-8 or lacks the key.
std::optional<std::string> read_release_value(const Root& root, ReleaseKey key);

struct ReleaseValues {
  std::optional<std::string> name;
  std::optional<std::string> version;
};

// Both values as read_release_value finds them, reading each file once.
ReleaseValues read_release_values(const Root& root);

// The metrics' view: every KEY=value line with shell quoting undone; later
// keys win.
std::map<std::string, std::string> parse_os_release(std::string_view text);

// The leading "major[.minor]" of VERSION_ID as a number's text, "0" without.
std::string os_version_number(std::string_view version_id);

}  // namespace system_info_core::platform
