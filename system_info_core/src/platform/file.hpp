#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "system_info_core/root.hpp"

namespace system_info_core::platform {

// No file this layer reads comes near this; a bigger one is cut here so that
// a hostile or broken tree cannot make a call allocate without bound.
// (/proc/self/mountinfo with 20,000 mounts is about 3 MiB.)
inline constexpr std::size_t kMaxFileSize = std::size_t{64} << 20;

// Reads the whole file into `out` (replacing its contents). procfs and sysfs
// report sizes of 0 or 4096, so it reads to end of file instead of trusting
// stat. Retries EINTR; the descriptor is close-on-exec and closed on every
// path. False when the file cannot be opened or read.
bool read_file(const std::string& path, std::string& out);

std::optional<std::string> read_file(const std::string& path);
std::optional<std::string> read_file(const Root& root, std::string_view absolute);

}  // namespace system_info_core::platform
