// node_exporter's powersupplyclass collector: each power supply's
// attributes under /sys/class/power_supply, numbers in base units and the
// text ones in node_power_supply_info.

#include <algorithm>
#include <cerrno>
#include <map>

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"
#include "metrics/pattern.hpp"
#include "platform/sysfs_value.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

namespace {

// Walks the supplies, reads the attribute files that the two tables know, and only then writes:
// one gauge family per number, and one info family for the texts. A table row's index is also its
// slot in Supply, which links reading to writing. Any supply that fails to read ends the collector
// before a family is added, so there is no partial output.
struct Number {
  const char* file;
  // Goes after node_power_supply_ and into the help text. It often equals the file name but may
  // carry a unit, as current_now becomes current_ampere.
  const char* metric;
  int exponent;  // the kernel's unit: micro (-6), tenths of a degree (-1)
};

// The order here sets the order of the families. Supply's array is sized from this table and the
// loops run over it, so a new attribute needs only a new row with the right exponent.
constexpr Number kNumbers[] = {
    {"authentic", "authentic", 0},
    {"calibrate", "calibrate", 0},
    {"capacity", "capacity", 0},
    {"capacity_alert_max", "capacity_alert_max", 0},
    {"capacity_alert_min", "capacity_alert_min", 0},
    {"cycle_count", "cyclecount", 0},
    {"online", "online", 0},
    {"present", "present", 0},
    {"time_to_empty_now", "time_to_empty_seconds", 0},
    {"time_to_full_now", "time_to_full_seconds", 0},
    {"current_boot", "current_boot", -6},
    {"current_max", "current_max", -6},
    {"current_now", "current_ampere", -6},
    {"energy_empty", "energy_empty", -6},
    {"energy_empty_design", "energy_empty_design", -6},
    {"energy_full", "energy_full", -6},
    {"energy_full_design", "energy_full_design", -6},
    {"energy_now", "energy_watthour", -6},
    {"voltage_boot", "voltage_boot", -6},
    {"voltage_max", "voltage_max", -6},
    {"voltage_max_design", "voltage_max_design", -6},
    {"voltage_min", "voltage_min", -6},
    {"voltage_min_design", "voltage_min_design", -6},
    {"voltage_now", "voltage_volt", -6},
    {"voltage_ocv", "voltage_ocv", -6},
    {"charge_control_limit", "charge_control_limit", -6},
    {"charge_control_limit_max", "charge_control_limit_max", -6},
    {"charge_counter", "charge_counter", -6},
    {"charge_empty", "charge_empty", -6},
    {"charge_empty_design", "charge_empty_design", -6},
    {"charge_full", "charge_full", -6},
    {"charge_full_design", "charge_full_design", -6},
    {"charge_now", "charge_ampere", -6},
    {"charge_term_current", "charge_term_current", -6},
    {"constant_charge_current", "constant_charge_current", -6},
    {"constant_charge_current_max", "constant_charge_current_max", -6},
    {"constant_charge_voltage", "constant_charge_voltage", -6},
    {"constant_charge_voltage_max", "constant_charge_voltage_max", -6},
    {"precharge_current", "precharge_current", -6},
    {"input_current_limit", "input_current_limit", -6},
    {"power_now", "power_watt", -6},
    {"temp", "temp_celsius", -1},
    {"temp_alert_max", "temp_alert_max_celsius", -1},
    {"temp_alert_min", "temp_alert_min_celsius", -1},
    {"temp_ambient", "temp_ambient_celsius", -1},
    {"temp_ambient_max", "temp_ambient_max_celsius", -1},
    {"temp_ambient_min", "temp_ambient_min_celsius", -1},
    {"temp_max", "temp_max_celsius", -1},
    {"temp_min", "temp_min_celsius", -1},
};

// The info labels after power_supply, in the family's order.
constexpr const char* kTexts[] = {"capacity_level", "charge_type", "health",     "manufacturer", "model_name",
                                  "serial_number",  "status",      "technology", "type",         "usb_type"};

// Gives the same answer as the regular expression ^$, next to which it is passed to Pattern below.
// As a supply's directory name is never empty, that pattern ignores nothing.
bool matches_nothing_but_empty(std::string_view name) { return name.empty(); }

struct Supply {  // NOLINT(bugprone-reserved-identifier): the name is clang-tidy's own, for the array copy
  std::string name;
  // Parallel to kNumbers. An empty optional means the supply gave no reading, which is different
  // from a reading of 0: the first writes no sample, the second does.
  std::optional<int64_t> numbers[std::size(kNumbers)];
  // Parallel to kTexts. A missing file and a blank one both leave an empty string, and both lose
  // their label in the info series.
  std::string texts[std::size(kTexts)];
};

// One supply's files; false after one that fails the collector (a number
// that does not parse, a read refused other than as unsupported).
bool read_supply(Scrape& scrape, Supply& supply) {
  const std::string dir = "/sys/class/power_supply/" + supply.name;
  const auto files = scrape.entries(dir);
  if (!files) {
    // The listing can be null because of a failure already recorded or because the directory is
    // gone; only the second is reported as no data. Both stop the whole collector, not just this
    // supply.
    if (!scrape.failed()) scrape.no_data(scrape.root().path(dir) + " is not there");
    return false;
  }
  for (const auto& f : *files) {
    // Supply directories in sysfs also hold links and subdirectories, which carry no value to
    // read.
    if (f.kind != Scrape::Entry::Kind::file) continue;
    const auto number =
        std::find_if(std::begin(kNumbers), std::end(kNumbers), [&](const Number& n) { return f.name == n.file; });
    const auto text = std::find_if(std::begin(kTexts), std::end(kTexts), [&](const char* t) { return f.name == t; });
    // Unlisted attributes are dropped before they are read, so an error in a file nobody exports
    // can't fail the collector.
    if (number == std::end(kNumbers) && text == std::end(kTexts)) continue;
    int error = 0;
    const auto content = scrape.read_quietly(dir + "/" + f.name, &error);
    if (!content) {
      // Drivers may list an attribute they can't currently answer for. These codes leave its slot
      // empty and go on to the next file; any other, such as EACCES or EIO, fails the collector.
      if (error == ENOENT || error == EOPNOTSUPP || error == EINVAL || error == ENODATA) continue;
      scrape.fail_read(dir + "/" + f.name, error);
      return false;
    }
    const std::string_view value = platform::trim(*content);
    if (text != std::end(kTexts)) {
      // The iterator's distance from the start of the table is the slot: health is the third text,
      // so it goes to texts[2].
      supply.texts[text - std::begin(kTexts)] = platform::to_valid_utf8(value);
      continue;
    }
    const auto parsed = platform::parse_go_int64(value);
    if (!parsed) {
      scrape.fail_read(dir + "/" + f.name, 0, "not a number");
      return false;
    }
    // number can't be the end iterator here: a file in neither table was skipped above, and a text
    // one has already continued.
    supply.numbers[number - std::begin(kNumbers)] = parsed;
  }
  return true;
}

}  // namespace

void collect_powersupplyclass(Scrape& scrape, Families& out) {
  const Pattern ignored(scrape.option("powersupply.ignored-supplies"), "^$", matches_nothing_but_empty);
  if (!ignored.error().empty()) return scrape.fail(ignored.error());
  const auto names = scrape.list("/sys/class/power_supply");
  if (!names) {
    if (!scrape.failed()) scrape.no_data("no " + scrape.root().path("/sys/class/power_supply"));
    return;
  }
  std::vector<Supply> supplies;
  for (const auto& name : *names) {
    // Both arrays start out empty, so whatever read_supply doesn't fill counts as absent.
    Supply s{name, {}, {}};
    // node_exporter reads every supply before it drops the ignored ones.
    if (!read_supply(scrape, s)) return;
    // The name is tested after the read, so even an ignored supply with an unreadable attribute
    // ends the collector.
    if (!ignored.matches(name)) supplies.push_back(std::move(s));
  }
  // Fixes the order of the samples in each family, whatever order the directory listing came in.
  std::sort(supplies.begin(), supplies.end(), [](const Supply& a, const Supply& b) { return a.name < b.name; });
  for (std::size_t n = 0; n < std::size(kNumbers); ++n) {
    const std::string metric = kNumbers[n].metric;
    // Added before it is known whether any supply has this reading, so a family may end up without
    // samples.
    auto& f = add_family(out, "node_power_supply_" + metric,
                         metric + " value of /sys/class/power_supply/<power_supply>.", Type::gauge, {"power_supply"});
    // The kernel's integer is scaled by the row's power of ten: voltage_now 12500000 with -6
    // stands for 12.5 volts, temp 305 with -1 for 30.5 degrees. Since the text comes from
    // to_string of an int64, it is a plain decimal integer, and the result is dereferenced without
    // a check.
    for (const auto& s : supplies)
      if (s.numbers[n]) add_sample(f, {s.name}, *scaled_reading(std::to_string(*s.numbers[n]), kNumbers[n].exponent));
  }
  std::vector<std::string> labels = {"power_supply"};
  // Label names are built from kTexts and the values below from the parallel texts array, each
  // after the supply's name, so the two line up by position.
  labels.insert(labels.end(), std::begin(kTexts), std::end(kTexts));
  auto& info =
      add_family(out, "node_power_supply_info", "info of /sys/class/power_supply/<power_supply>.", Type::gauge, labels);
  // Each supply's series carries the labels it has a value for.
  info.omit_empty_labels = true;
  for (const auto& s : supplies) {
    std::vector<std::string> values = {s.name};
    // Copies all ten texts, empty ones included, to keep the positions; omit_empty_labels takes
    // care of the blanks.
    values.insert(values.end(), std::begin(s.texts), std::end(s.texts));
    add_sample(info, std::move(values), "1");
  }
}

}  // namespace system_info_core::metrics
