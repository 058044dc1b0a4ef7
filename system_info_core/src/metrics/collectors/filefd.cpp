// node_exporter's filefd collector: /proc/sys/fs/file-nr.

#include <string>

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/collectors/proc_reads.hpp"
#include "metrics/decimal.hpp"
#include "platform/proc_sys_fs_file_nr.hpp"

namespace system_info_core::metrics {

// Reads the file once and parses it whole before writing, so both gauges, allocated and maximum,
// come from the same read and appear together or not at all. Text that does not parse goes to
// not_as_written instead.
void collect_filefd(Scrape& scrape, Families& out) {
  const char kFile[] = "/proc/sys/fs/file-nr";
  const auto text = scrape.read_required(kFile);
  if (!text) return;
  const auto nr = platform::parse_file_nr(*text);
  if (!nr) return not_as_written(scrape, kFile);
  append_single(out, "node_filefd_allocated", "File descriptor statistics: allocated.", Type::gauge,
                decimal(nr->allocated));
  append_single(out, "node_filefd_maximum", "File descriptor statistics: maximum.", Type::gauge, decimal(nr->maximum));
}

}  // namespace system_info_core::metrics
