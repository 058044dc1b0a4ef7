#pragma once

#include <string>
#include <string_view>

namespace system_info_core {

// The filesystem root through which every /proc, /sys and /etc path is made.
// Production code uses the system root; tests point it at a fixture tree.
class Root {
 public:
  Root() = default;
  explicit Root(std::string base);

  static const Root& system();

  // `absolute` starts with "/" ("/proc/stat").
  std::string path(std::string_view absolute) const;
  bool is_system() const { return base_.empty(); }

 private:
  std::string base_;  // without a trailing "/"; empty for the system root
};

}  // namespace system_info_core
