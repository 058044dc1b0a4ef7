#pragma once

// How the /proc collectors read, so each fails as node_exporter's does: a
// file it needs that is absent or unreadable fails it, named; a file of one
// IP version is skipped where the kernel lacks that version; and the files
// of a feature the kernel may be built without (schedstats, PSI, conntrack)
// all absent are no data.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "metrics/collector.hpp"

namespace system_info_core::metrics {

// None, and nothing recorded, when not there (ENOENT, ENOTDIR); any other
// failure is recorded.
std::optional<std::string> read_optional(Scrape& scrape, std::string_view absolute);

// One of the files of `feature`: where it is not there and neither is any
// other of them, no data (named by the first); where some are, it fails as
// a file the collector needs.
std::optional<std::string> read_feature(Scrape& scrape, std::string_view absolute,
                                        std::initializer_list<std::string_view> feature);

// A file of one unsigned decimal (/proc/sys/...), needed, or of `feature`
// where one is given.
std::optional<uint64_t> read_uint(Scrape& scrape, std::string_view absolute,
                                  std::initializer_list<std::string_view> feature = {});

// Records that `absolute` was read but is not as the kernel writes it.
void not_as_written(Scrape& scrape, std::string_view absolute);

}  // namespace system_info_core::metrics
