// node_exporter's meminfo collector: every /proc/meminfo line, kB as bytes.

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"
#include "platform/proc_meminfo.hpp"

namespace system_info_core::metrics {

// Gives each parsed field its own gauge without labels. The unit flag drives both name and value:
// a kB field of 16 is exported as 16384 with "_bytes" appended, while a plain count keeps both
// unchanged.
void collect_meminfo(Scrape& scrape, Families& out) {
  for (const auto& field :
       platform::parse_meminfo_fields(scrape.read_required("/proc/meminfo").value_or(std::string()))) {
    const std::string name = field.kib ? field.name + "_bytes" : field.name;
    add_sample(add_family(out, "node_memory_" + name, "Memory information field " + name + ".", Type::gauge), {},
               field.kib ? product(field.value, 1024) : decimal(field.value));
  }
}

}  // namespace system_info_core::metrics
