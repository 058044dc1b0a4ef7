#pragma once

// The zone names of /sys/class/powercap as node_exporter's rapl collector
// reads them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace system_info_core::platform {

struct RaplZoneName {
  std::string name;              // "package", "dram"
  std::optional<int64_t> index;  // the package number of "package-1"; none without one
};

// "package-1" is package with index 1; a name without a dash, or with more
// than one, is itself with no index; none when what follows the one dash is
// not a number.
std::optional<RaplZoneName> parse_rapl_zone_name(std::string_view text);

// node_exporter's SanitizeMetricName: each run of characters outside
// [0-9A-Za-z_], with the underscores around it, becomes one underscore.
std::string sanitize_metric_name(std::string_view name);

}  // namespace system_info_core::platform
