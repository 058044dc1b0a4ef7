// node_exporter's filefd collector: /proc/sys/fs/file-nr.

#include <string>

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/decimal.hpp"
#include "platform/proc_sys_fs_file_nr.hpp"
#include "platform/source.hpp"

namespace system_info_core::metrics {

bool collect_filefd(const Root& root, std::vector<Family>& out) {
  std::string text;
  if (platform::read_source(root, "/proc/sys/fs/file-nr", text) != platform::Source::ok) return false;
  const auto nr = platform::parse_file_nr(text);
  if (!nr) return false;
  append_single(out, "node_filefd_allocated", "File descriptor statistics: allocated.", Type::gauge,
                decimal(nr->allocated));
  append_single(out, "node_filefd_maximum", "File descriptor statistics: maximum.", Type::gauge, decimal(nr->maximum));
  return true;
}

}  // namespace system_info_core::metrics
