#pragma once

// A kernel file read whole, telling "not there" (a kernel without the
// feature, a foreign root without the file) apart from "there but unreadable":
// node_exporter skips the one quietly in places and fails on the other.

#include <string>
#include <string_view>

#include "system_info_core/root.hpp"

namespace system_info_core::platform {

enum class Source { ok, absent, unreadable };

// Reads `absolute` under `root` into `out` (replacing its contents). Absent
// for ENOENT and ENOTDIR, and for ESRCH (a process's file as it ends).
Source read_source(const Root& root, std::string_view absolute, std::string& out);

}  // namespace system_info_core::platform
