// node_exporter's entropy collector: /proc/sys/kernel/random.

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/collectors/proc_reads.hpp"
#include "metrics/decimal.hpp"

namespace system_info_core::metrics {

// Reads two kernel figures in turn and writes each as a one-sample gauge as soon as it is known.
// If the second read yields nothing, the first family stays in the output.
void collect_entropy(Scrape& scrape, Families& out) {
  const auto available = read_uint(scrape, "/proc/sys/kernel/random/entropy_avail");
  if (!available) return;
  append_single(out, "node_entropy_available_bits", "Bits of available entropy.", Type::gauge, decimal(*available));
  const auto pool = read_uint(scrape, "/proc/sys/kernel/random/poolsize");
  if (!pool) return;
  append_single(out, "node_entropy_pool_size_bits", "Bits of entropy pool.", Type::gauge, decimal(*pool));
}

}  // namespace system_info_core::metrics
