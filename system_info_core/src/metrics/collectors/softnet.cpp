// node_exporter's softnet collector: /proc/net/softnet_stat, one series per
// line, labelled with the line's index as the CPU.

#include <string>

#include "metrics/collectors/family_writer.hpp"
#include "metrics/collectors/proc_collectors.hpp"
#include "metrics/collectors/proc_reads.hpp"
#include "metrics/decimal.hpp"
#include "platform/proc_net_softnet_stat.hpp"

namespace system_info_core::metrics {

// Appends nothing until the whole file has been read and parsed, so a failure leaves no partial
// families in the output. A file that parses to no lines still gives the three families, without
// samples.
void collect_softnet(Scrape& scrape, Families& out) {
  const char kFile[] = "/proc/net/softnet_stat";
  const auto text = scrape.read_required(kFile);
  if (!text) return;
  const auto lines = platform::parse_net_softnet_stat(*text);
  if (!lines) return not_as_written(scrape, kFile);
  Family dropped{"node_softnet_dropped_total", "Number of dropped packets", Type::counter, {"cpu"}, {}};
  Family processed{"node_softnet_processed_total", "Number of processed packets", Type::counter, {"cpu"}, {}};
  Family squeezed{"node_softnet_times_squeezed_total",
                  "Number of times processing packets ran out of quota",
                  Type::counter,
                  {"cpu"},
                  {}};
  for (std::size_t i = 0; i < lines->size(); ++i) {
    // The label comes from position alone: the first line is cpu 0, the third is cpu 2. The three
    // families share it, so their series line up.
    const std::string cpu = std::to_string(i);
    // The braces widen to 64 bits and would not compile for a conversion that could lose part of
    // the value.
    append_sample(dropped, {cpu}, decimal(uint64_t{(*lines)[i].dropped}));
    append_sample(processed, {cpu}, decimal(uint64_t{(*lines)[i].processed}));
    append_sample(squeezed, {cpu}, decimal(uint64_t{(*lines)[i].time_squeezed}));
  }
  out.push_back(std::move(dropped));
  out.push_back(std::move(processed));
  out.push_back(std::move(squeezed));
}

}  // namespace system_info_core::metrics
