/*
 * Prefixes absolute paths with a base directory whose trailing slashes are stripped, so "/tmp/x/"
 * and "/proc/stat" join with one slash and "/" becomes empty.
 */
#include "system_info_core/root.hpp"

#include <utility>

namespace system_info_core {

Root::Root(std::string base) : base_(std::move(base)) {
  while (!base_.empty() && base_.back() == '/') base_.pop_back();
}

const Root& Root::system() {
  static const Root root;
  return root;
}

std::string Root::path(std::string_view absolute) const {
  std::string out;
  out.reserve(base_.size() + absolute.size());
  out.append(base_);
  out.append(absolute);
  return out;
}

}  // namespace system_info_core
