#pragma once

#include <cmath>

namespace system_info_core {

// Two decimals in double precision, halves away from zero.
inline double round2(double value) { return std::round(value * 100.0) / 100.0; }

}  // namespace system_info_core
