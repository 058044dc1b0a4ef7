/*
 * Turns text the caller has already read into SELinux state: whether it is enabled, the current
 * mode and the configured mode. The functions open no files, and both mode readers fall back to
 * disabled on input they can't use.
 */
#include "platform/selinux.hpp"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/text.hpp"

namespace system_info_core::platform {

bool selinux_enabled(bool selinuxfs_mounted, std::string_view label) {
  while (!label.empty() && (label.back() == '\0' || label.back() == '\n')) label.remove_suffix(1);
  return selinuxfs_mounted && label != "kernel";
}

int selinux_enforce_mode(const std::optional<std::string>& enforce) {
  if (!enforce) return kSelinuxDisabled;
  // Go's strconv.Atoi: an optional sign and digits, nothing else.
  std::string_view s = *enforce;
  const bool negative = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  if (!all_digits(s)) return kSelinuxDisabled;
  const auto v = parse_u64(s);
  // Keeps the cast and the negation within int: 2147483647 passes, while 2147483648 counts as
  // disabled with either sign.
  if (!v || *v > static_cast<uint64_t>(INT_MAX)) return kSelinuxDisabled;
  return negative ? -static_cast<int>(*v) : static_cast<int>(*v);
}

int selinux_config_mode(std::string_view config) {
  std::string value;
  auto lines = Lines::as_written(config);
  while (const auto next = lines.next()) {
    const std::string_view line = trim(*next);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos || trim(line.substr(0, eq)) != "SELINUX") continue;
    std::string_view v = trim(line.substr(eq + 1));
    while (!v.empty() && v.front() == '"') v.remove_prefix(1);
    while (!v.empty() && v.back() == '"') v.remove_suffix(1);
    // Later lines overwrite earlier ones, so the last SELINUX line decides even when its value is
    // unknown, which ends as disabled.
    value = v;
  }
  if (value == "enforcing") return kSelinuxEnforcing;
  if (value == "permissive") return kSelinuxPermissive;
  return kSelinuxDisabled;
}

}  // namespace system_info_core::platform
