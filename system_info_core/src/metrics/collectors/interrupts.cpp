// node_exporter's interrupts collector (off by default): /proc/interrupts, a
// counter per interrupt and CPU.

#include <string>

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/collectors/value_text.hpp"
#include "platform/proc_interrupts.hpp"
#include "platform/source.hpp"

namespace system_info_core::metrics {

bool collect_interrupts(const Root& root, std::vector<Family>& out) {
  std::string text;
  if (platform::read_source(root, "/proc/interrupts", text) != platform::Source::ok) return false;
  const auto lines = platform::parse_interrupts(text);
  if (!lines) return false;
  Family f{"node_interrupts_total", "Interrupt details.", Type::counter, {"cpu", "devices", "info", "type"}, {}};
  for (const auto& line : *lines) {
    for (std::size_t cpu = 0; cpu < line.counts.size(); ++cpu) {
      auto count = integer_text(line.counts[cpu]);
      if (!count) return false;
      append_sample(f, {std::to_string(cpu), line.devices, line.info, line.name}, std::move(*count));
    }
  }
  out.push_back(std::move(f));
  return true;
}

}  // namespace system_info_core::metrics
