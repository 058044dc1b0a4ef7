#pragma once

// Exact decimal text of kernel figures: products that may pass 64 bits and
// quotients by a power-of-ten divisor (ticks, milliseconds).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace system_info_core::metrics {

std::string decimal(unsigned __int128 value);
inline std::string decimal(uint64_t value) { return decimal(static_cast<unsigned __int128>(value)); }

// value × factor, exactly.
std::string product(uint64_t value, uint64_t factor);

// value ÷ divisor as an exact decimal ("1234.5", "0.07", "12") when the
// divisor divides a power of ten up to 10^18 (100 ticks, 1000 ms); else the
// shortest double text that reads back as the nearest double.
std::string quotient(uint64_t value, uint64_t divisor);

// The shortest text that reads back as `value` ("0.792", "1e+30"), and
// Prometheus's NaN, +Inf and -Inf.
std::string shortest(double value);

// A sysfs reading in milli- or micro-units (`text` already trimmed) scaled
// by 10^`exponent` (-3, -6): exact for an integer reading, the nearest
// double for a fractional one; none when it is not a number.
std::optional<std::string> scaled_reading(std::string_view text, int exponent);

}  // namespace system_info_core::metrics
