#pragma once

// Numbers in sysfs attribute files as node_exporter's procfs library reads
// them: Go's strconv with base 0, so "0x1003" is hex and "010" octal, and
// anything else (a blank file, "unknown", a number past 64 bits) no value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace system_info_core::platform {

// An optional sign, then a "0x", "0o", "0b" or "0" prefix or none, then
// digits of that base, nothing else (the text already trimmed).
std::optional<int64_t> parse_go_int64(std::string_view text);
// The same without a minus sign.
std::optional<uint64_t> parse_go_uint64(std::string_view text);
// strconv.ParseInt(text, 10, 64): an optional sign and decimal digits only.
std::optional<int64_t> parse_decimal_int64(std::string_view text);
// Go's strconv.ParseFloat on a plain decimal: the same as parse_decimal,
// plus "inf"/"nan" spellings are refused.
std::optional<double> parse_go_float(std::string_view text);

// Go's strings.ToValidUTF8(text, "\uFFFD"): each run of bytes that are not
// UTF-8 becomes one U+FFFD, as node_exporter writes a label from a sysfs
// string (a battery's model name with stray bytes).
std::string to_valid_utf8(std::string_view text);

}  // namespace system_info_core::platform
