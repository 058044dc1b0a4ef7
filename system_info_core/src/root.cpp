/*
 * Maps absolute system paths onto the live system or onto directories that stand in for it. The
 * constructors store base directories without trailing slashes, and path() swaps a matching prefix
 * for its base. system_ marks the live system, whose paths pass through unchanged, and one_tree_
 * marks a Root whose bases all lie under one directory.
 */
#include "system_info_core/root.hpp"

#include <utility>

namespace system_info_core {

namespace {

// "/" trims to "", so appending "/proc" to the result never doubles the slash.
std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}

// The part of `absolute` below `dir` ("/proc/stat" below "/proc" is
// "/stat"; "/proc" itself is ""), or none when it is not below it.
bool below(std::string_view absolute, std::string_view dir, std::string_view& rest) {
  if (!absolute.starts_with(dir)) return false;
  // Without this check "/system" would count as lying below "/sys".
  if (absolute.size() != dir.size() && absolute[dir.size()] != '/') return false;
  rest = absolute.substr(dir.size());
  return true;
}

}  // namespace

Root::Root(std::string base) {
  rootfs_ = trimmed(std::move(base));
  procfs_ = rootfs_ + "/proc";
  sysfs_ = rootfs_ + "/sys";
  udev_data_ = rootfs_ + "/run/udev/data";
  system_ = rootfs_.empty();
  one_tree_ = !system_;
  if (system_) procfs_ = sysfs_ = udev_data_ = std::string();
}

Root::Root(Paths paths) {
  const Paths defaults;
  // Compared before the moves below empty `paths`. Only rootfs is trimmed first, so "/" and ""
  // both pass as the live root.
  system_ = paths.procfs == defaults.procfs && paths.sysfs == defaults.sysfs && trimmed(paths.rootfs).empty() &&
            paths.udev_data == defaults.udev_data;
  if (system_) return;
  procfs_ = trimmed(std::move(paths.procfs));
  sysfs_ = trimmed(std::move(paths.sysfs));
  rootfs_ = trimmed(std::move(paths.rootfs));
  udev_data_ = trimmed(std::move(paths.udev_data));
}

const Root& Root::system() {
  static const Root root;
  return root;
}

std::string Root::path(std::string_view absolute) const {
  if (system_) return std::string(absolute);
  std::string_view rest;
  const std::string* base = &rootfs_;
  // With procfs_ "/host/proc", "/proc/stat" becomes "/host/proc/stat"; "/process" matches no
  // prefix and goes below rootfs_.
  if (below(absolute, "/proc", rest))
    base = &procfs_;
  else if (below(absolute, "/sys", rest))
    base = &sysfs_;
  else if (below(absolute, "/run/udev/data", rest))
    base = &udev_data_;
  else
    rest = absolute;
  std::string out;
  out.reserve(base->size() + rest.size());
  out.append(*base);
  out.append(rest);
  return out;
}

Root Root::own_mounts() const {
  // A single tree already holds its own /proc and the rest, so it is kept whole.
  if (system_ || one_tree_) return *this;
  Paths own;
  own.procfs = procfs_.empty() ? std::string("/") : procfs_;
  return Root(std::move(own));
}

// Skips the prefix choice path() makes: even "/proc/stat" lands below rootfs_.
std::string Root::rootfs_path(std::string_view absolute) const {
  std::string out;
  out.reserve(rootfs_.size() + absolute.size());
  out.append(rootfs_);
  out.append(absolute);
  return out;
}

}  // namespace system_info_core
