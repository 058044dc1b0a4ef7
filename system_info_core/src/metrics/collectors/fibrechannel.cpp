// node_exporter's fibrechannel collector: each Fibre Channel host's port
// attributes and statistics from /sys/class/fc_host.

#include <algorithm>
#include <cerrno>

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"
#include "platform/sysfs_value.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

namespace {

// In node_exporter's order of reading; all are required.
constexpr const char* kAttributes[] = {"speed",         "port_state",        "port_type",       "node_name",
                                       "port_id",       "port_name",         "fabric_name",     "dev_loss_tmo",
                                       "symbolic_name", "supported_classes", "supported_speeds"};
// The info labels after fc_host, by index into kAttributes.
constexpr std::size_t kInfo[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 7};
// One entry longer than kInfo because the host name comes first: kInfoLabels[i + 1] names
// kAttributes[kInfo[i]]. For i = 3, kInfo gives 4, which is port_id, and label 4 is port_id too.
// node_name, index 3, is required when reading but is not exported. Change the three tables
// together.
constexpr const char* kInfoLabels[] = {
    "fc_host",     "speed",         "port_state",        "port_type",        "port_id",     "port_name",
    "fabric_name", "symbolic_name", "supported_classes", "supported_speeds", "dev_loss_tmo"};

struct Counter {
  const char* file;
  const char* metric;
  const char* help;
};
// The row number is also the index into Host::counters, and row order is the order the families
// are written in.
constexpr Counter kCounters[] = {
    {"dumped_frames", "dumped_frames_total", "Number of dumped frames"},
    {"error_frames", "error_frames_total", "Number of errors in frames"},
    {"invalid_crc_count", "invalid_crc_total", "Invalid Cyclic Redundancy Check count"},
    {"rx_frames", "rx_frames_total", "Number of frames received"},
    {"rx_words", "rx_words_total", "Number of words received by host port"},
    {"tx_frames", "tx_frames_total", "Number of frames transmitted by host port"},
    {"tx_words", "tx_words_total", "Number of words transmitted by host port"},
    {"seconds_since_last_reset", "seconds_since_last_reset_total", "Number of seconds since last host port reset"},
    {"invalid_tx_word_count", "invalid_tx_words_total", "Number of invalid words transmitted by host port"},
    {"link_failure_count", "link_failure_total", "Number of times the host port link has failed"},
    {"loss_of_sync_count", "loss_of_sync_total", "Number of failures on either bit or transmission word boundaries"},
    {"loss_of_signal_count", "loss_of_signal_total", "Number of times signal has been lost"},
    {"nos_count", "nos_total", "Number Not_Operational Primitive Sequence received by host port"},
    {"fcp_packet_aborts", "fcp_packet_aborts_total", "Number of aborted packets"},
};

// Both arrays run parallel to their tables: attributes[i] belongs to kAttributes[i], counters[i]
// to kCounters[i]. Counters start at zero, so a statistics file that is absent or skipped as
// unreadable is exported as 0, not left out.
struct Host {
  std::string name;
  std::string attributes[std::size(kAttributes)];
  uint64_t counters[std::size(kCounters)] = {};
};

enum class Outcome { ok, no_data, failed };

// Fills the attributes and counters of a host whose name is already set. On any result but ok the
// scrape has been told the reason and the host may be half filled, so the caller just stops.
Outcome read_host(Scrape& scrape, Host& host) {
  const std::string dir = "/sys/class/fc_host/" + host.name;
  for (std::size_t i = 0; i < std::size(kAttributes); ++i) {
    int error = 0;
    const auto text = scrape.read_quietly(dir + "/" + kAttributes[i], &error);
    // Even a missing one fails the collector: node_exporter's check for
    // "not there" does not see through the wrapped error.
    if (!text) return scrape.fail_read(dir + "/" + kAttributes[i], error), Outcome::failed;
    host.attributes[i] = platform::to_valid_utf8(platform::trim(*text));
  }
  const std::string stats = dir + "/statistics";
  const auto files = scrape.entries(stats);
  if (!files) {
    if (scrape.failed()) return Outcome::failed;
    scrape.no_data(scrape.root().path(stats) + " is not there");
    return Outcome::no_data;
  }
  for (const auto& f : *files) {
    if (f.kind != Scrape::Entry::Kind::file || f.name == "reset_statistics") continue;
    // The row is looked up here but tested only after the read: a file the table does not know is
    // still read, and an error outside the tolerated ones fails the collector for it too.
    const auto counter =
        std::find_if(std::begin(kCounters), std::end(kCounters), [&](const Counter& c) { return f.name == c.file; });
    int error = 0;
    const auto text = scrape.read_quietly(stats + "/" + f.name, &error);
    if (!text) {
      // Write-only files live here too.
      if (error == ENOENT || error == EOPNOTSUPP || error == EINVAL || error == EACCES) continue;
      return scrape.fail_read(stats + "/" + f.name, error), Outcome::failed;
    }
    if (counter == std::end(kCounters)) continue;
    const auto value = platform::parse_go_uint64(platform::trim(*text));
    if (!value) return scrape.fail_read(stats + "/" + f.name, 0, "not a number"), Outcome::failed;
    // The distance from the start of the table is the slot: rx_frames is the fourth row, so its
    // value goes to counters[3].
    host.counters[counter - std::begin(kCounters)] = *value;
  }
  return Outcome::ok;
}

}  // namespace

// Works in two passes: each host is read in full first, and families are added only once they have
// all succeeded. One bad host therefore leaves the output without any family from here, never with
// part of the hosts.
void collect_fibrechannel(Scrape& scrape, Families& out) {
  auto names = scrape.list_or_no_data("/sys/class/fc_host");
  if (!names) return;
  std::sort(names->begin(), names->end());
  std::vector<Host> hosts;
  for (const auto& name : *names) {
    Host h;
    h.name = name;
    // Nothing is written after a host that cannot be read.
    if (read_host(scrape, h) != Outcome::ok) return;
    hosts.push_back(std::move(h));
  }
  auto& info =
      add_family(out, "node_fibrechannel_info", "Non-numeric data from /sys/class/fc_host/<host>, value is always 1.",
                 Type::gauge, std::vector<std::string>(std::begin(kInfoLabels), std::end(kInfoLabels)));
  for (const auto& h : hosts) {
    std::vector<std::string> labels = {h.name};
    // Appends the attributes in kInfo order after the host name, which gives each sample as many
    // labels as kInfoLabels has names.
    for (std::size_t i : kInfo) labels.push_back(h.attributes[i]);
    add_sample(info, std::move(labels), "1");
  }
  // Counters are the outer loop so that one family holds the samples of all hosts. The family is
  // added even when each host's value is skipped, and then has no samples.
  for (std::size_t c = 0; c < std::size(kCounters); ++c) {
    auto& f = add_family(out, std::string("node_fibrechannel_") + kCounters[c].metric, kCounters[c].help, Type::counter,
                         {"fc_host"});
    // All ones: a counter the HBA's firmware does not keep.
    for (const auto& h : hosts)
      if (h.counters[c] != UINT64_MAX) add_sample(f, {h.name}, decimal(h.counters[c]));
  }
}

}  // namespace system_info_core::metrics
