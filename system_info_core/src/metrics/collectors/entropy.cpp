// node_exporter's entropy collector: /proc/sys/kernel/random.

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/decimal.hpp"
#include "platform/proc_sys_value.hpp"

namespace system_info_core::metrics {

bool collect_entropy(const Root& root, std::vector<Family>& out) {
  const auto available = platform::read_uint_value(root, "/proc/sys/kernel/random/entropy_avail");
  if (!available.value) return false;
  append_single(out, "node_entropy_available_bits", "Bits of available entropy.", Type::gauge,
                decimal(*available.value));
  const auto pool = platform::read_uint_value(root, "/proc/sys/kernel/random/poolsize");
  if (!pool.value) return false;
  append_single(out, "node_entropy_pool_size_bits", "Bits of entropy pool.", Type::gauge, decimal(*pool.value));
  return true;
}

}  // namespace system_info_core::metrics
