// node_exporter's hwmon collector: every sensor file under
// /sys/class/hwmon/hwmonN (and its device directory), named by chip and
// sensor, in base units.

#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <map>
#include <set>

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"
#include "platform/sys_class_hwmon.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

namespace {

// Turns the sensor files of each chip directory into series in base units. For each entry, in name
// order, collect_hwmon derives a chip name, gathers the files of the directory and then of its
// device directory into one SensorData map, and hands each sensor to write_sensor, which picks
// metric name and scale. One Writer serves all chips, creating a family at its first use and
// dropping repeated label sets. A chip that gets no name or whose directory cannot be listed is
// passed over while the rest go on. Files of a type not listed here are ignored.
constexpr std::string_view kSensorTypes[] = {
    "vrm",  "beep_enable", "update_interval", "in",     "cpu",      "fan",      "pwm",
    "temp", "curr",        "power",           "energy", "humidity", "intrusion"};

using SensorData = std::map<std::string, std::map<std::string, std::string>>;  // sensor → property → text

// Reads the sensor files of one directory into `data`; false when the
// directory cannot be listed.
bool collect_sensor_files(Scrape& scrape, const std::string& dir, SensorData& data) {
  const auto names = scrape.list(dir);
  if (!names) return false;
  for (const auto& name : *names) {
    const auto file = platform::split_hwmon_sensor_file(name);
    if (!file || std::find(std::begin(kSensorTypes), std::end(kSensorTypes), file->type) == std::end(kSensorTypes))
      continue;
    // A driver that answers EAGAIN or EIO leaves the attribute out.
    auto text = scrape.read_quietly(std::string(dir).append("/").append(name));
    if (!text) continue;
    // Only line feeds at the two ends are cut; other white space stays in the stored text.
    std::string_view value = *text;
    while (!value.empty() && value.front() == '\n') value.remove_prefix(1);
    while (!value.empty() && value.back() == '\n') value.remove_suffix(1);
    // A later file with the same sensor and property replaces the earlier text, which matters when
    // a second directory is read into the same map.
    data[file->sensor][file->property] = std::string(value);
  }
  return true;
}

// Trailing slashes are ignored, so "/a/b/" gives "b". The root "/" gives an empty string, which
// chip_name treats as no name.
std::string last_component(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  const auto slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// realpath follows each link on the way and needs the path to exist; any failure comes back as
// none, so the caller can try its next source.
std::optional<std::string> resolved(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf) == nullptr) return std::nullopt;
  return std::string(buf);
}

// A stable name for the chip: its device's bus and name
// ("platform_coretemp_0"), else its name file, else hwmonN.
std::optional<std::string> chip_name(Scrape& scrape, const std::string& dir) {
  if (auto device = resolved(scrape.root().path(dir + "/device"))) {
    const std::string name = platform::clean_hwmon_name(last_component(*device));
    // Cutting at the last slash leaves the parent directory: /sys/devices/platform/coretemp.0 has
    // the parent "platform" and the name "coretemp.0". A device directly below the root has an
    // empty parent and goes by its own name alone.
    const std::string parent = platform::clean_hwmon_name(last_component(device->substr(0, device->rfind('/'))));
    if (!parent.empty() && !name.empty()) return parent + "_" + name;
    if (!name.empty()) return name;
  }
  if (auto text = scrape.read_quietly(dir + "/name")) {
    if (auto name = platform::clean_hwmon_name(*text); !name.empty()) return name;
  }
  // Last resort: the directory entry itself is resolved, and the final part of the real path is
  // the name.
  if (auto real = resolved(scrape.root().path(dir))) {
    if (auto name = platform::clean_hwmon_name(last_component(*real)); !name.empty()) return name;
  }
  return std::nullopt;
}

// The families by name, each series written once: two chips that come out
// under one name (three radios of one PHY) keep the first one's, as
// node_exporter's registry keeps the first and drops the rest.
class Writer {
 public:
  explicit Writer(Families& out) : out_(out) {}
  void add(const std::string& name, const std::string& help, Type type, std::vector<std::string> label_names,
           std::vector<std::string> labels, std::string value) {
    // Help, type and label names count only in the first call for a metric name; later calls reuse
    // that family.
    auto it = families_.find(name);
    if (it == families_.end())
      it = families_.emplace(name, &add_family(out_, name, help, type, std::move(label_names))).first;
    std::string key;
    // Ending each label with a byte that valid UTF-8 does not contain keeps the borders apart:
    // {"a", "bc"} and {"ab", "c"} give different keys.
    for (const auto& l : labels) key.append(l).push_back('\xff');
    // Keys are kept per metric name and leave out the value, so a second reading for the same
    // labels is dropped even if it differs.
    if (!seen_[name].insert(key).second) return;
    add_sample(*it->second, std::move(labels), std::move(value));
  }

 private:
  Families& out_;
  // Points at families inside out_, so adding further families must not move the earlier ones.
  std::map<std::string, Family*> families_;
  std::map<std::string, std::set<std::string>> seen_;
};

void write_sensor(Writer& w, const std::string& chip, const std::string& sensor,
                  const std::map<std::string, std::string>& props) {
  // The split is dereferenced unchecked: a sensor key must itself be a name the splitter accepts.
  const std::string type = platform::split_hwmon_sensor_file(sensor)->type;
  const std::vector<std::string> names = {"chip", "sensor"};
  auto gauge = [&](const std::string& name, const std::string& help, std::string value, Type t = Type::gauge) {
    w.add(name, help, t, names, {chip, sensor}, std::move(value));
  };
  if (auto label = props.find("label"); label != props.end())
    w.add("node_hwmon_sensor_label", "Label for given chip and sensor", Type::gauge, {"chip", "sensor", "label"},
          {chip, sensor, platform::utf8_lossy(label->second)}, "1");
  // The empty property stands for a file without a suffix, such as pwm1 or beep_enable.
  auto bare = props.find("");
  if (type == "beep_enable") {
    // Anything but the exact text "1", including no bare file at all, is written as 0.
    gauge("node_hwmon_beep_enabled", "Hardware beep enabled", bare != props.end() && bare->second == "1" ? "1" : "0");
    return;
  }
  if (type == "vrm" || type == "update_interval") {
    if (bare == props.end()) return;
    // The second argument is a power of ten: the interval is in milliseconds, so 2000 becomes 2
    // seconds, while the vrm figure is kept as it is.
    const auto v = scaled_reading(bare->second, type == "vrm" ? 0 : -3);
    if (!v) return;
    if (type == "vrm")
      gauge("node_hwmon_voltage_regulator_version", "Hardware voltage regulator", *v);
    else
      gauge("node_hwmon_update_interval_seconds", "Hardware monitor update interval", *v);
    return;
  }
  const std::string prefix = "node_hwmon_" + type;
  for (const auto& [element, text] : props) {
    if (element == "label") continue;
    std::string name = prefix;
    if (element == "input") {
      // The bare file owns the plain name, so input gets a suffix only beside one. fan1_input
      // alone gives node_hwmon_fan_rpm; with a bare fan1 present it gives
      // node_hwmon_fan_input_rpm.
      if (bare != props.end()) name += "_input";
    } else if (!element.empty()) {
      name += '_';
      name += platform::clean_hwmon_name(element);
    }
    // clang before 16 cannot capture a structured binding.
    const std::string& reading = text;
    auto value = [&](int exponent) { return scaled_reading(reading, exponent); };
    // Text that is no number is skipped here, and the unchecked dereferences below rely on this
    // test.
    if (!value(0)) continue;
    // Flags come before the branches by type, since they must not be scaled: in1_alarm holding 1
    // is written as 1, not as 0.001 volts.
    if (element == "fault" || element == "alarm") {
      gauge(name, std::string("Hardware sensor ").append(element).append(" status (").append(type).append(")"),
            *value(0));
    } else if (element == "beep") {
      gauge(name + "_enabled", "Hardware monitor sensor has beeping enabled", *value(0));
    } else if (type == "in" || type == "cpu") {
      gauge(name + "_volts", "Hardware monitor for voltage (" + element + ")", *value(-3));
    } else if (type == "temp" && element != "type") {
      // Millidegrees: 45000 becomes 45. The type property is a sensor kind, not a temperature, so
      // it goes unscaled to the last branch.
      gauge(name + "_celsius", "Hardware monitor for temperature (" + (element.empty() ? "input" : element) + ")",
            *value(-3));
    } else if (type == "curr") {
      gauge(name + "_amps", "Hardware monitor for current (" + element + ")", *value(-3));
    } else if (type == "energy") {
      // Microjoules, and the one reading here written as a counter, because it accumulates.
      gauge(name + "_joule_total", "Hardware monitor for joules used so far (" + element + ")", *value(-6),
            Type::counter);
    } else if (type == "power" && element == "accuracy") {
      gauge(name, "Hardware monitor power meter accuracy, as a ratio", *value(-6));
    } else if (type == "power" && (element == "average_interval" || element == "average_interval_min" ||
                                   element == "average_interval_max")) {
      // These intervals are in milliseconds and must be tested before the general power branch,
      // which would scale them as microwatts.
      gauge(name + "_seconds", "Hardware monitor power usage update interval (" + element + ")", *value(-3));
    } else if (type == "power") {
      gauge(name + "_watt", "Hardware monitor for power usage in watts (" + element + ")", *value(-6));
    } else if (type == "humidity") {
      gauge(name,
            "Hardware monitor for humidity, as a ratio (multiply with 100.0 to get the humidity as a percentage) (" +
                element + ")",
            *value(-6));
    } else if (type == "fan" && (element == "input" || element == "min" || element == "max" || element == "target")) {
      gauge(name + "_rpm", "Hardware monitor for fan revolutions per minute (" + element + ")", *value(0));
    } else {
      // Whatever has no unit rule above, such as pwm readings, is written unscaled under its plain
      // name.
      gauge(name, std::string("Hardware monitor ").append(type).append(" element ").append(element), *value(0));
    }
  }
}

}  // namespace

void collect_hwmon(Scrape& scrape, Families& out) {
  auto entries = scrape.list("/sys/class/hwmon");
  if (!entries) {
    if (!scrape.failed()) scrape.no_data("no " + scrape.root().path("/sys/class/hwmon"));
    return;
  }
  // In name order, as node_exporter reads them: the first of two chips with
  // one name is the one written.
  std::sort(entries->begin(), entries->end());
  // Shared by all chips, so that repeats are noticed across chips and not just within one.
  Writer w(out);
  for (const auto& entry : *entries) {
    const std::string dir = "/sys/class/hwmon/" + entry;
    // A plain file, or a link to nothing, is not a chip.
    if (!scrape.exists(dir + "/.")) continue;
    const auto chip = chip_name(scrape, dir);
    if (!chip) {
      scrape.fail("could not derive a monitoring name for " + scrape.root().path(dir));
      continue;
    }
    SensorData data;
    if (!collect_sensor_files(scrape, dir, data)) continue;
    // The device directory is optional, but if it exists and cannot be listed, the chip is dropped
    // along with the files already gathered.
    if (scrape.exists(dir + "/device") && !collect_sensor_files(scrape, dir + "/device", data)) continue;
    // Written even when the chip label came from the device path, so the driver's own name can be
    // joined to it.
    if (auto text = scrape.read_quietly(dir + "/name")) {
      if (auto name = platform::clean_hwmon_name(*text); !name.empty())
        w.add("node_hwmon_chip_names", "Annotation metric for human-readable chip names", Type::gauge,
              {"chip", "chip_name"}, {*chip, name}, "1");
    }
    for (const auto& [sensor, props] : data) write_sensor(w, *chip, sensor, props);
  }
}

}  // namespace system_info_core::metrics
