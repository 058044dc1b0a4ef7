// node_exporter's vmstat collector: the fields of /proc/vmstat matching
// --collector.vmstat.fields, as untyped node_vmstat_<field>.

#include <map>
#include <string>

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/field_filter.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/collectors/proc_reads.hpp"
#include "metrics/collectors/value_text.hpp"
#include "platform/proc_vmstat.hpp"

namespace system_info_core::metrics {

void collect_vmstat(Scrape& scrape, Families& out) {
  // Without a usable filter nothing is read or written.
  const FieldFilter* fields = field_filter(scrape, "vmstat.fields");
  if (fields == nullptr) return;
  const char kFile[] = "/proc/vmstat";
  const auto text = scrape.read_required(kFile);
  if (!text) return;
  const auto lines = platform::parse_vmstat(*text);
  if (!lines) return not_as_written(scrape, kFile);
  // Filled completely before anything is appended, so a bad value on a late line leaves out
  // untouched. The map also puts the families in name order, and a name that appears twice keeps
  // its last value.
  std::map<std::string, std::string, std::less<>> exported;
  for (const auto& [name, value] : *lines) {
    // node_exporter checks every value, filtered out or not.
    if (!is_integer_text(value)) return not_as_written(scrape, kFile);
    // The dereference relies on the check just above, since integer_text refuses exactly what
    // is_integer_text refuses.
    if (fields->matches(name)) exported[std::string(name)] = *integer_text(value);
  }
  for (auto& [name, value] : exported)
    append_single(out, "node_vmstat_" + name, "/proc/vmstat information field " + name + ".", Type::untyped,
                  std::move(value));
}

}  // namespace system_info_core::metrics
