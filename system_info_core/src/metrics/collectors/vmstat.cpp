// node_exporter's vmstat collector: the fields of /proc/vmstat matching
// --collector.vmstat.fields, as untyped node_vmstat_<field>.

#include <map>
#include <string>

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/field_filter.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/collectors/value_text.hpp"
#include "platform/proc_vmstat.hpp"
#include "platform/source.hpp"

namespace system_info_core::metrics {

bool collect_vmstat(const Root& root, std::vector<Family>& out, const FieldFilter& fields) {
  std::string text;
  if (platform::read_source(root, "/proc/vmstat", text) != platform::Source::ok) return false;
  const auto lines = platform::parse_vmstat(text);
  if (!lines) return false;
  std::map<std::string, std::string, std::less<>> exported;
  for (const auto& [name, value] : *lines) {
    // node_exporter checks every value, filtered out or not.
    if (!is_integer_text(value)) return false;
    if (fields.matches(name)) exported[std::string(name)] = *integer_text(value);
  }
  for (auto& [name, value] : exported)
    append_single(out, "node_vmstat_" + name, "/proc/vmstat information field " + name + ".", Type::untyped,
                  std::move(value));
  return true;
}

bool collect_vmstat(const Root& root, std::vector<Family>& out) {
  return collect_vmstat(root, out, *field_filter(kDefaultVmstatFields));
}

}  // namespace system_info_core::metrics
