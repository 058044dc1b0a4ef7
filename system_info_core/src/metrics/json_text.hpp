#pragma once

#include <string>
#include <string_view>

namespace system_info_core::metrics {

// `s` as a JSON string, as the JSON families write their strings.
void append_json_string(std::string& out, std::string_view s);

}  // namespace system_info_core::metrics
