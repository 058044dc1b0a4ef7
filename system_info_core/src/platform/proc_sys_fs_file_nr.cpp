/*
 * Reads three blank-separated numbers and returns the first and last; the middle one must still
 * parse.
 */
#include "platform/proc_sys_fs_file_nr.hpp"

#include "platform/text.hpp"

namespace system_info_core::platform {

std::optional<FileNr> parse_file_nr(std::string_view text) {
  std::string_view rest = text;
  const auto allocated = parse_u64(next_field(rest, " \t\n"));
  const auto unused = parse_u64(next_field(rest, " \t\n"));
  const auto maximum = parse_u64(next_field(rest, " \t\n"));
  // The fourth read must come back empty, which rejects trailing fields.
  if (!allocated || !unused || !maximum || !next_field(rest, " \t\n").empty()) return std::nullopt;
  return FileNr{*allocated, *maximum};
}

}  // namespace system_info_core::platform
