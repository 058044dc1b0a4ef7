#pragma once

// Files of one unsigned decimal (/proc/sys/..., nf_conntrack_count), read as
// node_exporter reads them: surrounding white space trimmed, base 10.

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/source.hpp"
#include "system_info_core/root.hpp"

namespace system_info_core::platform {

std::optional<uint64_t> parse_uint_value(std::string_view text);

struct UintValue {
  Source source = Source::absent;
  std::optional<uint64_t> value;  // none when absent, unreadable or not a number
};
UintValue read_uint_value(const Root& root, std::string_view absolute);

}  // namespace system_info_core::platform
