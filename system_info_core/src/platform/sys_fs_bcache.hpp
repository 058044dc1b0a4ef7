#pragma once

// bcache's sysfs values, read as node_exporter's library reads them: numbers
// that bcache may print humanized ("1.1M", "20.4G", where the digit after
// the point counts 1024ths in tenths, as bch_hprint writes them).

#include <cstdint>
#include <optional>
#include <string_view>

namespace system_info_core::platform {

// One value file's text (its last byte, the newline, already dropped).
std::optional<double> bcache_dehumanize(std::string_view text);

// The value after the label of a line of writeback_rate_debug ("rate:",
// "target:", ...), "/sec" dropped; none when the line is not there or does
// not read.
std::optional<double> bcache_writeback_value(std::string_view text, std::string_view label);

// The percentage after "Unused:" or "Metadata:" in priority_stats; 0 when
// the line is not there, none when it does not read.
std::optional<uint64_t> bcache_priority_percent(std::string_view text, std::string_view label);

}  // namespace system_info_core::platform
