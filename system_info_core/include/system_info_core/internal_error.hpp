#pragma once

#include <stdexcept>

namespace system_info_core {

// A reading that cannot be turned into its record at all (only a boot moment
// outside any representable date does that). The binding reports it as a
// thrown JavaScript error.
class InternalError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace system_info_core
