#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace system_info_core::platform {

// The bytes up to the first NUL of a fixed-size field, or none when the field
// holds no NUL (require_nul) or the bytes are not UTF-8.
std::optional<std::string> c_field_text(std::string_view field, bool require_nul);

// gethostname(2) into a buffer of _SC_HOST_NAME_MAX bytes and its NUL.
std::optional<std::string> read_host_name();

// uname(2)'s machine field.
std::optional<std::string> read_machine();

}  // namespace system_info_core::platform
