// node_exporter's interrupts collector (off by default): /proc/interrupts, a
// counter per interrupt and CPU.

#include <string>

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/collectors/proc_reads.hpp"
#include "metrics/collectors/value_text.hpp"
#include "platform/proc_interrupts.hpp"

namespace system_info_core::metrics {

// Turns each parsed interrupt line into one sample per CPU count, all in a single family. The
// family is built locally and handed over at the end, so one count that cannot be written as an
// integer leaves the output untouched.
void collect_interrupts(Scrape& scrape, Families& out) {
  const char kFile[] = "/proc/interrupts";
  const auto text = scrape.read_required(kFile);
  if (!text) return;
  const auto lines = platform::parse_interrupts(*text);
  if (!lines) return not_as_written(scrape, kFile);
  Family f{"node_interrupts_total", "Interrupt details.", Type::counter, {"cpu", "devices", "info", "type"}, {}};
  for (const auto& line : *lines) {
    // The CPU label is the position in the line's counts: the third count gets cpu "2".
    for (std::size_t cpu = 0; cpu < line.counts.size(); ++cpu) {
      auto count = integer_text(line.counts[cpu]);
      if (!count) return not_as_written(scrape, kFile);
      append_sample(f, {std::to_string(cpu), line.devices, line.info, line.name}, std::move(*count));
    }
  }
  out.push_back(std::move(f));
}

}  // namespace system_info_core::metrics
