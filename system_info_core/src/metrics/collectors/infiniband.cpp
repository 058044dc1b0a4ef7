// node_exporter's infiniband collector: each InfiniBand device's identity
// and each port's state, rate and counters from /sys/class/infiniband.

#include <algorithm>
#include <cerrno>

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"
#include "platform/sys_class_infiniband.hpp"
#include "platform/sysfs_value.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

namespace {

// Reads the whole InfiniBand class tree into memory first and turns it into metric families only
// afterwards. The collector lists the devices, and each device read fills its identity and then
// its ports, each of which reads its state files and its counter directories. An outcome passed
// back up the chain stops the run at the first missing required file or hard error, so a partial
// read adds no family. The counter table ties both halves together: a row's index is also the slot
// in each port's counter array and the order of the families.
struct Counter {  // NOLINT(clang-analyzer-optin.performance.Padding): fields in the table rows' order; a few bytes a
                  // row
  bool ext;       // counters_ext/, the 64-bit counters of kernels before 4.5
  const char* file;
  // Appended to "node_infiniband_" to form the family name, so it carries no prefix of its own.
  const char* metric;
  const char* help;
  // The data counters count 32-bit words per lane, four lanes a port.
  bool words = false;
};

// Rows are looked up by directory and file name together, so a name has to be unique only within
// its directory. Adding a row is enough to export another counter, because the port array and the
// output loop both take their size from this table.
constexpr Counter kCounters[] = {
    {true, "port_multicast_rcv_packets", "legacy_multicast_packets_received_total",
     "Number of multicast packets received"},
    {true, "port_multicast_xmit_packets", "legacy_multicast_packets_transmitted_total",
     "Number of multicast packets transmitted"},
    {true, "port_rcv_data_64", "legacy_data_received_bytes_total", "Number of data octets received on all links", true},
    {true, "port_rcv_packets_64", "legacy_packets_received_total", "Number of data packets received on all links"},
    {true, "port_unicast_rcv_packets", "legacy_unicast_packets_received_total", "Number of unicast packets received"},
    {true, "port_unicast_xmit_packets", "legacy_unicast_packets_transmitted_total",
     "Number of unicast packets transmitted"},
    {true, "port_xmit_data_64", "legacy_data_transmitted_bytes_total", "Number of data octets transmitted on all links",
     true},
    {true, "port_xmit_packets_64", "legacy_packets_transmitted_total", "Number of data packets received on all links"},
    {false, "excessive_buffer_overrun_errors", "excessive_buffer_overrun_errors_total",
     "Number of times that OverrunErrors consecutive flow control update periods occurred, each having at least one "
     "overrun error."},
    {false, "link_downed", "link_downed_total",
     "Number of times the link failed to recover from an error state and went down"},
    {false, "link_error_recovery", "link_error_recovery_total",
     "Number of times the link successfully recovered from an error state"},
    {false, "local_link_integrity_errors", "local_link_integrity_errors_total",
     "Number of times that the count of local physical errors exceeded the threshold specified by LocalPhyErrors."},
    {false, "multicast_rcv_packets", "multicast_packets_received_total",
     "Number of multicast packets received (including errors)"},
    {false, "multicast_xmit_packets", "multicast_packets_transmitted_total",
     "Number of multicast packets transmitted (including errors)"},
    {false, "port_rcv_constraint_errors", "port_constraint_errors_received_total",
     "Number of packets received on the switch physical port that are discarded"},
    {false, "port_xmit_constraint_errors", "port_constraint_errors_transmitted_total",
     "Number of packets not transmitted from the switch physical port"},
    {false, "port_rcv_data", "port_data_received_bytes_total", "Number of data octets received on all links", true},
    {false, "port_xmit_data", "port_data_transmitted_bytes_total", "Number of data octets transmitted on all links",
     true},
    {false, "port_rcv_discards", "port_discards_received_total",
     "Number of inbound packets discarded by the port because the port is down or congested"},
    {false, "port_xmit_discards", "port_discards_transmitted_total",
     "Number of outbound packets discarded by the port because the port is down or congested"},
    {false, "port_rcv_errors", "port_errors_received_total",
     "Number of packets containing an error that were received on this port"},
    {false, "port_rcv_packets", "port_packets_received_total",
     "Number of packets received on all VLs by this port (including errors)"},
    {false, "port_xmit_packets", "port_packets_transmitted_total",
     "Number of packets transmitted on all VLs from this port (including errors)"},
    {false, "port_xmit_wait", "port_transmit_wait_total",
     "Number of ticks during which the port had data to transmit but no data was sent during the entire tick"},
    {false, "unicast_rcv_packets", "unicast_packets_received_total",
     "Number of unicast packets received (including errors)"},
    {false, "unicast_xmit_packets", "unicast_packets_transmitted_total",
     "Number of unicast packets transmitted (including errors)"},
    {false, "port_rcv_remote_physical_errors", "port_receive_remote_physical_errors_total",
     "Number of packets marked with the EBP (End of Bad Packet) delimiter received on the port."},
    {false, "port_rcv_switch_relay_errors", "port_receive_switch_relay_errors_total",
     "Number of packets that could not be forwarded by the switch."},
    {false, "symbol_error", "symbol_error_total",
     "Number of minor link errors detected on one or more physical lanes."},
    {false, "VL15_dropped", "vl15_dropped_total",
     "Number of incoming VL15 packets dropped due to resource limitations."},
};

struct Port {  // NOLINT(bugprone-reserved-identifier): the name is clang-tidy's own, for the array copy
  // Taken from the port's directory name and kept within 32 bits by read_port; it becomes the
  // "port" label.
  uint64_t number = 0;
  uint64_t state = 0, phys_state = 0, rate = 0;
  // One slot per kCounters row, holding the value already written as decimal text. An empty slot
  // means the file was missing, unreadable in a tolerated way or without a number, and gives no
  // sample, whereas a real zero is still exported.
  std::optional<std::string> counters[std::size(kCounters)];
};

// The name must be set before read_device runs, since every path is built from it. The board_id
// and hca_type stay empty when their files are absent, while a missing firmware file ends the
// collection.
struct Device {
  std::string name, board_id, firmware, hca_type;
  std::vector<Port> ports;
};

// Both no_data and failed stop the collection. By the time either is returned the scrape already
// holds the reason, so callers only pass it on and report nothing themselves.
enum class Outcome { ok, no_data, failed };

// ENOTDIR counts as absence too: it means a component of the path is not a directory, so the file
// cannot exist there.
bool absent(int error) { return error == ENOENT || error == ENOTDIR; }

// node_exporter takes a required file that is not there for no InfiniBand
// data at all (its check sees through the wrapped error); anything else
// fails the collector.
Outcome fail(Scrape& scrape, const std::string& path, int error, std::string_view why = {}) {
  // Parse failures come in with error 0 and a reason, and so can never be taken for absence.
  // ENOENT on fw_ver ends as no_data, EIO on the same file as failed.
  if (why.empty() && absent(error)) {
    scrape.no_data(scrape.root().path(path) + " is not there");
    return Outcome::no_data;
  }
  scrape.fail_read(path, error, why);
  return Outcome::failed;
}

// For files that may be missing: callers deal with absence before calling, so whatever arrives
// here is a failure and never no_data.
Outcome unreadable(Scrape& scrape, const std::string& path, int error) {
  scrape.fail_read(path, error);
  return Outcome::failed;
}

// Walks the directory instead of the table, so a counter that the driver does not offer is simply
// never met and its slot stays empty.
Outcome read_counters(Scrape& scrape, const std::string& port_dir, bool ext, Port& port) {
  const std::string dir = port_dir + (ext ? "/counters_ext" : "/counters");
  const auto files = scrape.entries(dir);
  if (!files) {
    // A missing directory and a failed listing both come back empty, and only the scrape's failed
    // state tells them apart. Once failure is ruled out, a missing counters_ext is fine but a
    // missing counters directory means no data.
    if (scrape.failed()) return Outcome::failed;
    if (ext) return Outcome::ok;
    scrape.no_data(scrape.root().path(dir) + " is not there");
    return Outcome::no_data;
  }
  for (const auto& f : *files) {
    if (f.kind != Scrape::Entry::Kind::file) continue;
    int error = 0;
    // The read comes before the table lookup, so an unexpected error such as EIO ends the
    // collection even on a file that has no row.
    const auto text = scrape.read_quietly(dir + "/" + f.name, &error);
    if (!text) {
      // These errors cost only the one counter: the file has vanished, may not be read, or the
      // driver does not support it.
      if (absent(error) || error == EACCES || error == EPERM || error == EOPNOTSUPP || error == EINVAL) continue;
      return unreadable(scrape, dir + "/" + f.name, error);
    }
    const auto c = std::find_if(std::begin(kCounters), std::end(kCounters),
                                [&](const Counter& k) { return k.ext == ext && f.name == k.file; });
    // Files without a row are ignored, whatever they contain.
    if (c == std::end(kCounters)) continue;
    const std::string_view value = platform::trim(*text);
    const auto n = platform::parse_go_uint64(value);
    if (!n) {
      // Ports without a performance management agent say so instead of a number.
      if (value.find("N/A (no PMA)") != std::string_view::npos) continue;
      return fail(scrape, dir + "/" + f.name, 0, "not a number");
    }
    // The distance from the table's start is the slot index. A port_rcv_data reading of 250 words
    // is stored as 1000 bytes, while a port_rcv_packets reading of 250 stays 250.
    port.counters[c - std::begin(kCounters)] = c->words ? product(*n, 4) : decimal(*n);
  }
  return Outcome::ok;
}

// Fills the caller's port from one directory under ports/. The three state files are all required,
// so a missing one gives no_data through fail, and an unparsable one gives failed.
Outcome read_port(Scrape& scrape, const Device& device, const std::string& name, Port& port) {
  const auto number = platform::parse_u64(name);
  const std::string dir = "/sys/class/infiniband/" + device.name + "/ports/" + name;
  // The directory name must be a number of at most 4294967295; any other name fails the collector
  // instead of being skipped.
  if (!number || *number > UINT32_MAX) return fail(scrape, dir, 0, "not a port number");
  port.number = *number;
  struct {
    const char* file;
    // A reference into the port, so the loop below stores each parsed value directly in its field.
    uint64_t& into;
    bool rate;
  } fields[] = {{"state", port.state, false}, {"phys_state", port.phys_state, false}, {"rate", port.rate, true}};
  for (auto& field : fields) {
    int error = 0;
    const auto text = scrape.read_quietly(dir + "/" + field.file, &error);
    if (!text) return fail(scrape, dir + "/" + field.file, error);
    // The rate file has its own format and parser; the two state files share the other one.
    const auto v = field.rate ? platform::parse_infiniband_rate(*text) : platform::parse_infiniband_state(*text);
    if (!v) return fail(scrape, dir + "/" + field.file, 0, "cannot be parsed");
    field.into = *v;
  }
  // Intel's irdma driver has no counters directory.
  if (device.name.starts_with("irdma") || device.name.starts_with("nvs_")) return Outcome::ok;
  // The plain counters go first, so a port without that directory ends the run before counters_ext
  // is tried.
  for (bool ext : {false, true})
    if (const auto o = read_counters(scrape, dir, ext, port); o != Outcome::ok) return o;
  return Outcome::ok;
}

// Relies on device.name being set and fills in the rest. Firmware and the ports directory are
// required, the two other identity files are not.
Outcome read_device(Scrape& scrape, Device& device) {
  const std::string dir = "/sys/class/infiniband/" + device.name;
  int error = 0;
  const auto fw = scrape.read_quietly(dir + "/fw_ver", &error);
  if (!fw) return fail(scrape, dir + "/fw_ver", error);
  // Trimmed and made valid UTF-8 because the text ends up as a label value.
  device.firmware = platform::to_valid_utf8(platform::trim(*fw));
  for (auto [file, into] :
       {std::pair<const char*, std::string*>{"board_id", &device.board_id}, {"hca_type", &device.hca_type}}) {
    const auto text = scrape.read_quietly(dir + "/" + file, &error);
    if (text)
      *into = platform::to_valid_utf8(platform::trim(*text));
    else if (!absent(error))
      return unreadable(scrape, dir + "/" + file, error);
  }
  // As with the counter directories, an empty result is a failure only if the scrape says so;
  // otherwise the directory is not there.
  auto ports = scrape.list(dir + "/ports");
  if (!ports) {
    if (scrape.failed()) return Outcome::failed;
    scrape.no_data(scrape.root().path(dir + "/ports") + " is not there");
    return Outcome::no_data;
  }
  for (const auto& name : *ports) {
    Port p;
    if (const auto o = read_port(scrape, device, name, p); o != Outcome::ok) return o;
    device.ports.push_back(std::move(p));
  }
  // Sorts by number, not by directory name, so port 10 follows port 2 instead of preceding it.
  std::sort(device.ports.begin(), device.ports.end(), [](const Port& a, const Port& b) { return a.number < b.number; });
  return Outcome::ok;
}

}  // namespace

void collect_infiniband(Scrape& scrape, Families& out) {
  auto names = scrape.list_or_no_data("/sys/class/infiniband");
  if (!names) return;
  // Devices are put in name order here, and every family below inherits that order.
  std::sort(names->begin(), names->end());
  std::vector<Device> devices;
  for (const auto& name : *names) {
    Device d;
    d.name = name;
    // All or nothing, as node_exporter reads the class.
    if (read_device(scrape, d) != Outcome::ok) return;
    devices.push_back(std::move(d));
  }
  // The first change to the output, made only once every device has been read. An empty class
  // directory still gets its families, just without samples.
  auto& info = add_family(out, "node_infiniband_info",
                          "Non-numeric data from /sys/class/infiniband/<device>, value is always 1.", Type::gauge,
                          {"device", "board_id", "firmware_version", "hca_type"});
  for (const auto& d : devices) add_sample(info, {d.name, d.board_id, d.firmware, d.hca_type}, "1");
  struct Gauge {
    const char* metric;
    const char* help;
    // A pointer to member, so one loop can export three different fields of each port.
    uint64_t Port::*field;
  } gauges[] = {
      {"state_id", "State of the InfiniBand port (0: no change, 1: down, 2: init, 3: armed, 4: active, 5: act defer)",
       &Port::state},
      {"physical_state_id",
       "Physical state of the InfiniBand port (0: no change, 1: sleep, 2: polling, 3: disable, 4: shift, 5: link up, "
       "6: "
       "link error recover, 7: phytest)",
       &Port::phys_state},
      {"rate_bytes_per_second", "Maximum signal transfer rate", &Port::rate},
  };
  // The metric is the outer loop, which keeps all samples of a family together across devices and
  // ports.
  for (const auto& g : gauges) {
    auto& f = add_family(out, std::string("node_infiniband_") + g.metric, g.help, Type::gauge, {"device", "port"});
    for (const auto& d : devices)
      for (const auto& p : d.ports) add_sample(f, {d.name, std::to_string(p.number)}, decimal(p.*g.field));
  }
  // The same index picks the table row and the port's slot, so name, help and value always belong
  // together.
  for (std::size_t c = 0; c < std::size(kCounters); ++c) {
    auto& f = add_family(out, std::string("node_infiniband_") + kCounters[c].metric, kCounters[c].help, Type::counter,
                         {"device", "port"});
    for (const auto& d : devices)
      for (const auto& p : d.ports)
        if (p.counters[c]) add_sample(f, {d.name, std::to_string(p.number)}, *p.counters[c]);
  }
}

}  // namespace system_info_core::metrics
