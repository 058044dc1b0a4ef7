// The /sys collectors where node_exporter's fixture tree does not show a
// behaviour: absent classes, values that do not parse, attributes the
// kernel refuses, and their options.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "collection_support.hpp"
#include "metrics/collect.hpp"
#include "test_support.hpp"

namespace {

using namespace system_info_core::metrics;

// Thin front for test_support::run_collector that runs one collector by its node_exporter name
// against a root. Without options it runs with an empty set; a test that needs a setting passes
// name and value pairs such as "netclass.ignored-devices".
Collection run(const system_info_core::Root& root, std::string collector, test_support::Options options = {}) {
  return test_support::run_collector(root, std::move(collector), std::move(options));
}

using test_support::series;

// node_scrape_collector_success, and "no data" for the 0 node_exporter
// writes where the machine has nothing for the collector.
std::string success(const Collection& c) {
  // The return sits inside the loop, so only the first outcome is judged. That fits run(), which
  // names a single collector; a collection without outcomes falls through to the empty string,
  // which equals none of the expected values.
  for (const auto& o : c.outcomes) {
    // Checked on each call, whatever the test expects: an error text must be present exactly when
    // the collector did not succeed. This holds for "no data" too, which is an unsuccessful
    // outcome with its own flag.
    EXPECT_EQ(o.success, o.error.empty()) << o.name;
    return o.success ? "1" : o.no_data ? "no data" : "0";
  }
  return "";
}

// success() of a run that wrote nothing but the scrape's own two families,
// else what more it wrote.
std::string success_alone(const Collection& c) {
  const std::string s = success(c);
  // Two families mean that the collector added none of its own. Otherwise the count goes into the
  // string, so "no data and 3 families" fails a comparison with "no data" and shows in the failure
  // message what was left behind.
  if (c.families.size() == 2) return s;
  return s + " and " + std::to_string(c.families.size()) + " families";
}

using Map = std::map<std::string, std::string>;

// One interface has values of several shapes and a second one has almost nothing. A value that
// does not parse costs only its own series: the run still reports success and the other attributes
// are written.
TEST(NetclassCollector, AttributesParsedSkippedAndIgnored) {
  test_support::TempTree tree;
  // A plain file among the interface directories. It must not turn up as a device, which the
  // node_network_up comparison below proves by listing eth9 and lo alone.
  tree.write("/sys/class/net/bonding_masters", "bond0\n");
  tree.write("/sys/class/net/eth9/operstate", "down\n");
  tree.write("/sys/class/net/eth9/speed", "-1\n");
  tree.write("/sys/class/net/eth9/flags", "0x1003\n");
  tree.write("/sys/class/net/eth9/mtu", "9000\n");
  tree.write("/sys/class/net/eth9/carrier", "\n");  // not a number: left out
  tree.write("/sys/class/net/eth9/address", "aa:bb:cc:dd:ee:ff\n");
  tree.mkdir("/sys/class/net/eth9/tx_queue_len");  // not a file: not an attribute
  tree.write("/sys/class/net/lo/operstate", "unknown\n");
  // The largest unsigned 64-bit value is 18446744073709551615, so this number cannot be held. The
  // series is expected to be absent, not clamped or wrapped.
  tree.write("/sys/class/net/lo/carrier_changes", "99999999999999999999\n");  // past 64 bits

  const auto got = run(tree.root(), "netclass");
  EXPECT_EQ(success(got), "1");
  // The operstate "unknown" counts as not up, just as "down" does, so both interfaces show 0.
  EXPECT_EQ(series(got, "node_network_up"), (Map{{"eth9", "0"}, {"lo", "0"}}));
  // Label values are joined by commas in label order, and an attribute the interface lacks leaves
  // an empty value. The run of commas therefore matters: it shows which positions are empty.
  EXPECT_EQ(series(got, "node_network_info"), (Map{{"eth9,aa:bb:cc:dd:ee:ff,,,down,", "1"}, {"lo,,,,unknown,", "1"}}));
  // The speed is in megabits per second, and one megabit is 125000 bytes. The -1 goes through the
  // same multiplication by default and comes out as -125000.
  EXPECT_EQ(series(got, "node_network_speed_bytes"), (Map{{"eth9", "-125000"}}));
  // The flags are written in hexadecimal with a prefix: 0x1003 is 4096 + 3 = 4099.
  EXPECT_EQ(series(got, "node_network_flags"), (Map{{"eth9", "4099"}}));
  EXPECT_EQ(series(got, "node_network_mtu_bytes"), (Map{{"eth9", "9000"}}));
  EXPECT_EQ(series(got, "node_network_carrier"), Map{});
  EXPECT_EQ(series(got, "node_network_carrier_changes_total"), Map{});
  EXPECT_EQ(series(got, "node_network_transmit_queue_length"), Map{});

  // The option is a regular expression matched against the device name; "^eth" removes eth9 and
  // leaves lo.
  const auto ignored = run(tree.root(), "netclass", {{"netclass.ignored-devices", "^eth"}});
  EXPECT_EQ(series(ignored, "node_network_up"), (Map{{"lo", "0"}}));
  // With this option a negative speed is left out, so the -125000 seen above disappears and the
  // family has no series.
  const auto known_speeds = run(tree.root(), "netclass", {{"netclass.ignore-invalid-speed", "true"}});
  EXPECT_EQ(series(known_speeds, "node_network_speed_bytes"), Map{});
  // An unclosed group is not a valid regular expression. The run has to fail for it and not carry
  // on as if no device were ignored.
  const auto bad = run(tree.root(), "netclass", {{"netclass.ignored-devices", "("}});
  EXPECT_EQ(success(bad), "0");
}

// The tree has /sys but no net class below it. That must be told apart from a failure, and no
// family of the collector may be written.
TEST(NetclassCollector, NoNetClassIsNoData) {
  test_support::TempTree tree;
  tree.mkdir("/sys");
  EXPECT_EQ(success_alone(run(tree.root(), "netclass")), "no data");
}

// The units the fixture tree has no sensor for, the files that are no
// sensor, and a reading that is not a number.
TEST(HwmonCollector, UnitsNamesAndUnparsedReadings) {
  test_support::TempTree tree;
  // The readings are picked so that each expected number shows its divisor. Names without a sensor
  // number, a name with a leading zero and two names that match no sensor are mixed in to pin down
  // how file names are taken apart.
  const std::map<std::string, std::string> files = {
      {"name", "My Chip\n"},
      {"curr1_input", "1500\n"},
      {"power1_input", "2500000\n"},
      {"power1_average_interval", "1000\n"},
      {"power1_accuracy", "25000\n"},
      {"energy1_input", "3000000\n"},
      {"humidity1_input", "450000\n"},
      {"temp1_input", "n/a\n"},
      {"temp1_type", "4\n"},
      {"in0_input", "12.5\n"},
      {"beep_enable", "1\n"},
      {"update_interval", "2000\n"},
      {"vrm", "9.1\n"},
      {"fan1_input", "1200\n"},
      {"temp_crit", "5\n"},
      {"temp1x", "1\n"},
      {"fan02_min", "-7\n"},
  };
  for (const auto& [name, content] : files) tree.write("/sys/class/hwmon/hwmon0/" + name, content);
  // A plain file next to the chip directory. It must add no chip, so node_hwmon_chip_names below
  // holds one entry.
  tree.write("/sys/class/hwmon/not_a_chip", "1\n");

  const auto got = run(tree.root(), "hwmon");
  EXPECT_EQ(success(got), "1");
  // Keys are chip and sensor. "My Chip" becomes my_chip. Currents, voltages and intervals are
  // divided by 1000 (1500 gives 1.5, and 12.5 gives 0.0125), while power, accuracy, energy and
  // humidity are divided by a million (25000 gives 0.025). A name without a number gets 0, as in
  // vrm0, and fan02 is the same sensor as fan2. The unreadable temp1_input loses its own series
  // only; temp1_type stays.
  const std::map<std::string, Map> want = {
      {"node_hwmon_chip_names", {{"my_chip,my_chip", "1"}}},
      {"node_hwmon_curr_amps", {{"my_chip,curr1", "1.5"}}},
      {"node_hwmon_power_watt", {{"my_chip,power1", "2.5"}}},
      {"node_hwmon_power_average_interval_seconds", {{"my_chip,power1", "1"}}},
      {"node_hwmon_power_accuracy", {{"my_chip,power1", "0.025"}}},
      {"node_hwmon_energy_joule_total", {{"my_chip,energy1", "3"}}},
      {"node_hwmon_humidity", {{"my_chip,humidity1", "0.45"}}},
      {"node_hwmon_temp_celsius", {}},
      {"node_hwmon_temp_type", {{"my_chip,temp1", "4"}}},
      {"node_hwmon_in_volts", {{"my_chip,in0", "0.0125"}}},
      {"node_hwmon_beep_enabled", {{"my_chip,beep_enable0", "1"}}},
      {"node_hwmon_update_interval_seconds", {{"my_chip,update_interval0", "2"}}},
      {"node_hwmon_voltage_regulator_version", {{"my_chip,vrm0", "9.1"}}},
      {"node_hwmon_fan_rpm", {{"my_chip,fan1", "1200"}}},
      {"node_hwmon_fan_min_rpm", {{"my_chip,fan2", "-7"}}},
  };
  for (const auto& [family, series_want] : want) EXPECT_EQ(series(got, family), series_want) << family;
  // The loop above looks only at families named in want, so an unexpected one would slip past it.
  // Counting what carries the hwmon prefix closes that gap.
  std::size_t written = 0;
  for (const auto& f : got.families) written += f.name.starts_with("node_hwmon_") ? 1 : 0;
  // One is subtracted because node_hwmon_temp_celsius is listed in want with no series, and a
  // family without series is not expected in the output at all.
  EXPECT_EQ(written, want.size() - 1);  // nothing from temp_crit or temp1x

  test_support::TempTree none;
  none.mkdir("/sys/class");
  EXPECT_EQ(success(run(none.root(), "hwmon")), "no data");
}

// A zone or cooling device that cannot be read fails the collector and
// writes nothing, as node_exporter's does; its optional files may be absent.
TEST(ThermalZoneCollector, RequiredAndOptionalAttributes) {
  using Files = std::map<std::string, std::string>;
  // The healthy tree from which each case departs. Zone 0 has no passive file and zone 10 has one,
  // so both forms of the optional attribute are covered. The last entry starts like a zone name
  // but has no number, and must not be taken for one.
  const Files base = {
      {"/sys/class/thermal/thermal_zone0/type", "x86_pkg_temp\n"},
      {"/sys/class/thermal/thermal_zone0/policy", "step_wise\n"},
      {"/sys/class/thermal/thermal_zone0/temp", "-5250\n"},
      {"/sys/class/thermal/thermal_zone10/type", "acpitz\n"},
      {"/sys/class/thermal/thermal_zone10/policy", "step_wise\n"},
      {"/sys/class/thermal/thermal_zone10/temp", "27800\n"},
      {"/sys/class/thermal/thermal_zone10/passive", "0\n"},
      {"/sys/class/thermal/cooling_device3/type", "intel_powerclamp\n"},
      {"/sys/class/thermal/cooling_device3/cur_state", "-1\n"},
      {"/sys/class/thermal/cooling_device3/max_state", "50\n"},
      {"/sys/class/thermal/thermal_zone_notes", "not a zone\n"},
  };
  // One departure from the base tree and its expected result. Paths in changed replace or add
  // content, removed names a file to leave out or is null, and temps and cur are the series
  // expected afterwards. The first five cases fix the order of reading: a bad zone also costs the
  // cooling device its series, whereas a bad cooling device leaves the zones' temperatures
  // written.
  struct Case {
    const char* name;
    Files changed;
    const char* removed;
    std::string success;
    Map temps;
    Map cur;
  } cases[] = {
      {"all there",
       {},
       nullptr,
       "1",
       {{"0,x86_pkg_temp", "-5.25"}, {"10,acpitz", "27.8"}},
       {{"3,intel_powerclamp", "-1"}}},
      {"no policy", {}, "/sys/class/thermal/thermal_zone10/policy", "0", {}, {}},
      {"temp not a number", {{"/sys/class/thermal/thermal_zone0/temp", "hot\n"}}, nullptr, "0", {}, {}},
      {"passive not a number", {{"/sys/class/thermal/thermal_zone10/passive", "x\n"}}, nullptr, "0", {}, {}},
      {"no max_state",
       {},
       "/sys/class/thermal/cooling_device3/max_state",
       "0",
       {{"0,x86_pkg_temp", "-5.25"}, {"10,acpitz", "27.8"}},
       {}},
  };
  for (const auto& c : cases) {
    // A new tree for each case keeps a changed or removed file from reaching the next one.
    test_support::TempTree tree;
    Files files = base;
    if (c.removed) files.erase(c.removed);
    for (const auto& [path, content] : c.changed) files[path] = content;
    for (const auto& [path, content] : files) tree.write(path, content);
    const auto got = run(tree.root(), "thermal_zone");
    EXPECT_EQ(success(got), c.success) << c.name;
    // Temperatures are in thousandths of a degree, so -5250 becomes -5.25. When one zone is faulty
    // the map is empty, because the readable zone is held back as well.
    EXPECT_EQ(series(got, "node_thermal_zone_temp"), c.temps) << c.name;
    EXPECT_EQ(series(got, "node_cooling_device_cur_state"), c.cur) << c.name;
  }
  test_support::TempTree none;
  none.mkdir("/sys/class");
  // An absent thermal class counts as success here, unlike the hwmon and power supply collectors,
  // which report no data in the same situation.
  EXPECT_EQ(success(run(none.root(), "thermal_zone")), "1");
}

// Each supply's info series carries only the labels it has; a number that
// does not parse fails the collector; the ignored supplies are left out.
TEST(PowerSupplyClassCollector, InfoLabelsUnitsAndFailures) {
  // AC and BAT1 share no attribute but type, so the two info series must differ in their label
  // names and not only in their values.
  test_support::TempTree tree;
  tree.write("/sys/class/power_supply/AC/type", "Mains\n");
  tree.write("/sys/class/power_supply/AC/online", "1\n");
  tree.write("/sys/class/power_supply/BAT1/type", "Battery\n");
  tree.write("/sys/class/power_supply/BAT1/status", "Full\n");
  tree.write("/sys/class/power_supply/BAT1/temp", "-125\n");  // tenths of a degree
  // Microamperes: 1500000 becomes 1.5.
  tree.write("/sys/class/power_supply/BAT1/current_now", "1500000\n");
  tree.write("/sys/class/power_supply/BAT1/power/runtime_status", "active\n");  // a directory, not an attribute

  const auto got = run(tree.root(), "powersupplyclass");
  EXPECT_EQ(success(got), "1");
  EXPECT_EQ(series(got, "node_power_supply_online"), (Map{{"AC", "1"}}));
  EXPECT_EQ(series(got, "node_power_supply_temp_celsius"), (Map{{"BAT1", "-12.5"}}));
  EXPECT_EQ(series(got, "node_power_supply_current_ampere"), (Map{{"BAT1", "1.5"}}));
  // series() compares label values without their names. Whether a label is absent or merely empty
  // shows only in the written text, so the info series are looked up there.
  const std::string text = system_info_core::metrics::exposition(got.families, false);
  EXPECT_NE(text.find("node_power_supply_info{power_supply=\"AC\",type=\"Mains\"} 1\n"), std::string::npos) << text;
  EXPECT_NE(text.find("node_power_supply_info{power_supply=\"BAT1\",status=\"Full\",type=\"Battery\"} 1\n"),
            std::string::npos)
      << text;

  // Ignoring by regular expression removes BAT1 with its temperature while AC stays.
  const auto ignored = run(tree.root(), "powersupplyclass", {{"powersupply.ignored-supplies", "^BAT"}});
  EXPECT_EQ(series(ignored, "node_power_supply_online"), (Map{{"AC", "1"}}));
  EXPECT_EQ(series(ignored, "node_power_supply_temp_celsius"), Map{});

  // This capacity is text where a number is needed. The online series of AC is expected to vanish
  // too, so one bad supply leaves the others unwritten as well.
  tree.write("/sys/class/power_supply/BAT1/capacity", "full\n");
  const auto bad = run(tree.root(), "powersupplyclass");
  EXPECT_EQ(success(bad), "0");
  EXPECT_EQ(series(bad, "node_power_supply_online"), Map{});

  test_support::TempTree none;
  none.mkdir("/sys/class");
  EXPECT_EQ(success(run(none.root(), "powersupplyclass")), "no data");
}

// Zone names without a package number count up; a name that is no metric
// name is made one; zone labels on request; a zone without its range
// means no data at all, as in node_exporter.
TEST(RaplCollector, ZoneNamesIndexesAndMissingFiles) {
  test_support::TempTree tree;
  // Writes the three files of one zone. The range is the same for each zone because the expected
  // values depend only on the name and the energy count.
  auto zone = [&](const std::string& dir, const std::string& name, const std::string& uj) {
    tree.write("/sys/class/powercap/" + dir + "/name", name + "\n");
    tree.write("/sys/class/powercap/" + dir + "/max_energy_range_uj", "262143328850\n");
    tree.write("/sys/class/powercap/" + dir + "/energy_uj", uj + "\n");
  };
  // The number after the dash becomes the index label: package-1 is family
  // node_rapl_package_joules_total with index 1. Energy is in microjoules, so 1000000 is written
  // as 1.
  zone("intel-rapl:0", "package-1", "1000000");
  // Two zones with the same bare name are told apart by counting from 0 in order. The 7
  // microjoules of the second must come out as 0.000007, in full and without an exponent.
  zone("intel-rapl:0:0", "dram", "2500000");
  zone("intel-rapl:0:1", "dram", "7");
  // The run "__." collapses into one underscore, which gives the family name
  // node_rapl_pp_1_joules_total.
  zone("intel-rapl:0:2", "pp__.1", "0");
  tree.mkdir("/sys/class/powercap/intel-rapl");  // no name: not a zone
  // The path label holds the real location inside the temporary tree, which differs from run to
  // run, so the expected keys are built from it.
  const std::string p = tree.path("/sys/class/powercap/");

  const auto got = run(tree.root(), "rapl");
  EXPECT_EQ(success(got), "1");
  EXPECT_EQ(series(got, "node_rapl_package_joules_total"), (Map{{"1," + p + "intel-rapl:0", "1"}}));
  EXPECT_EQ(series(got, "node_rapl_dram_joules_total"),
            (Map{{"0," + p + "intel-rapl:0:0", "2.5"}, {"1," + p + "intel-rapl:0:1", "0.000007"}}));
  EXPECT_EQ(series(got, "node_rapl_pp_1_joules_total"), (Map{{"0," + p + "intel-rapl:0:2", "0"}}));

  // With zone labels the separate families give way to a single node_rapl_joules_total. The zone
  // name is the last label and has lost its number: package, with 1 still in the index.
  const auto labelled = run(tree.root(), "rapl", {{"rapl.enable-zone-label", "true"}});
  EXPECT_EQ(series(labelled, "node_rapl_joules_total").size(), 4u);
  EXPECT_EQ(series(labelled, "node_rapl_joules_total").at("1," + p + "intel-rapl:0,package"), "1");

  // Removing the range file of one zone is enough to lose the other three as well.
  std::filesystem::remove(tree.path("/sys/class/powercap/intel-rapl:0:2/max_energy_range_uj"));
  EXPECT_EQ(success_alone(run(tree.root(), "rapl")), "no data");

  // The part after the dash must be a number. The range file removed above is still gone, yet the
  // result is now a failure and not "no data": the bad name in the first zone decides.
  tree.write("/sys/class/powercap/intel-rapl:0/name", "package-x\n");
  EXPECT_EQ(success(run(tree.root(), "rapl")), "0");
}

// Only the strings the firmware has are labels; without any, no series.
TEST(DmiCollector, LabelsFromWhatIsThere) {
  test_support::TempTree tree;
  tree.write("/sys/class/dmi/id/sys_vendor", "QEMU\n");
  tree.write("/sys/class/dmi/id/product_name", "Standard PC (Q35 + ICH9, 2009)\n");
  tree.write("/sys/class/dmi/id/chassis_type", "1\n");  // a number, not one of the labels
  // A directory under the name of a real attribute must be passed over and not read as an empty
  // string.
  tree.mkdir("/sys/class/dmi/id/bios_date");
  const auto got = run(tree.root(), "dmi");
  EXPECT_EQ(success(got), "1");
  // One DMI family plus the scrape's own two. ASSERT is used because the next line indexes the
  // list.
  ASSERT_EQ(got.families.size(), 3u);
  // Label names are checked here since series() does not show them. The file sys_vendor appears as
  // the label system_vendor, and the label for bios_date is missing altogether.
  EXPECT_EQ(got.families[0].label_names, (std::vector<std::string>{"product_name", "system_vendor"}));
  EXPECT_EQ(series(got, "node_dmi_info"), (Map{{"Standard PC (Q35 + ICH9, 2009),QEMU", "1"}}));

  test_support::TempTree none;
  none.mkdir("/sys/class");
  EXPECT_EQ(success_alone(run(none.root(), "dmi")), "no data");
}

// A count missing or not a number fails the collector after what it read;
// no controllers is no data.
TEST(EdacCollector, CountsAndFailures) {
  test_support::TempTree tree;
  const std::string mc = "/sys/devices/system/edac/mc/mc10";
  tree.write(mc + "/ce_count", "7\n");
  tree.write(mc + "/ce_noinfo_count", "1\n");
  // The largest unsigned 64-bit count must come through digit for digit; a double would round it.
  tree.write(mc + "/ue_count", "18446744073709551615\n");
  tree.write(mc + "/ue_noinfo_count", "0\n");
  tree.write(mc + "/csrow3/ce_count", "2\n");
  tree.write(mc + "/csrow3/ue_count", "0\n");
  // A plain file beside the controllers whose name is not mc with a number, so it adds no series.
  tree.write("/sys/devices/system/edac/mc/power", "not a controller\n");
  const auto got = run(tree.root(), "edac");
  EXPECT_EQ(success(got), "1");
  EXPECT_EQ(series(got, "node_edac_uncorrectable_errors_total"), (Map{{"10", "18446744073709551615"}}));
  // Errors that the kernel could not assign to a row come from ce_noinfo_count and are written
  // under the row name "unknown".
  EXPECT_EQ(series(got, "node_edac_csrow_correctable_errors_total"), (Map{{"10,3", "2"}, {"10,unknown", "1"}}));

  // A count cannot be negative, so this fails the run. The correctable counts were already read by
  // then and are still expected in the output.
  tree.write(mc + "/csrow3/ue_count", "-1\n");
  const auto bad = run(tree.root(), "edac");
  EXPECT_EQ(success(bad), "0");
  EXPECT_EQ(series(bad, "node_edac_csrow_correctable_errors_total"), (Map{{"10,3", "2"}, {"10,unknown", "1"}}));
  std::filesystem::remove(tree.path(mc + "/ue_noinfo_count"));
  EXPECT_EQ(success(run(tree.root(), "edac")), "0");

  test_support::TempTree none;
  none.mkdir("/sys/devices/system");
  EXPECT_EQ(success(run(none.root(), "edac")), "1");
}

// A controller without one of its four files means no NVMe data at all.
TEST(NvmeCollector, InfoAndAMissingAttribute) {
  test_support::TempTree tree;
  // The model and serial carry the trailing spaces with which the kernel pads them. The expected
  // labels have none, so the padding must be trimmed while the spaces inside the model name stay.
  for (const auto& [file, text] :
       std::map<std::string, std::string>{{"firmware_rev", "1B2QEXP7\n"},
                                          {"model", "Samsung SSD 970 PRO 512GB               \n"},
                                          {"serial", "S680HF8N190894I     \n"},
                                          {"state", "live\n"}})
    tree.write("/sys/class/nvme/nvme0/" + file, text);
  const auto got = run(tree.root(), "nvme");
  EXPECT_EQ(success(got), "1");
  EXPECT_EQ(series(got, "node_nvme_info"),
            (Map{{"nvme0,1B2QEXP7,Samsung SSD 970 PRO 512GB,S680HF8N190894I,live", "1"}}));
  // An empty second controller suppresses the output of the complete first one too.
  tree.mkdir("/sys/class/nvme/nvme1");
  EXPECT_EQ(success_alone(run(tree.root(), "nvme")), "no data");
}

// node_exporter's own tree has a host without port_type, which fails the
// collector; here a whole host: hex counters, all ones left out, a
// write-only file skipped; and a host without statistics is no data.
TEST(FibrechannelCollector, HostAttributesAndCounters) {
  test_support::TempTree tree;
  const std::string host = "/sys/class/fc_host/host0";
  const std::map<std::string, std::string> attributes = {{"speed", "16 Gbit\n"},
                                                         {"port_state", "Online\n"},
                                                         {"port_type", "Point-To-Point (direct nport connection)\n"},
                                                         {"node_name", "0x2000e0071bce95f2\n"},
                                                         {"port_id", "0x000002\n"},
                                                         {"port_name", "0x1000e0071bce95f2\n"},
                                                         {"fabric_name", "0x0\n"},
                                                         {"dev_loss_tmo", "30\n"},
                                                         {"symbolic_name", "Emulex SN1100E2P\n"},
                                                         {"supported_classes", "Class 3\n"},
                                                         {"supported_speeds", "4 Gbit, 8 Gbit, 16 Gbit\n"}};
  for (const auto& [file, text] : attributes) tree.write(host + "/" + file, text);
  tree.write(host + "/statistics/dumped_frames", "0xffffffffffffffff\n");
  tree.write(host + "/statistics/rx_frames", "0x3\n");
  // Without the 0x prefix the number is decimal: 18 stays 18 below, where a hexadecimal reading
  // would give 24.
  tree.write(host + "/statistics/nos_count", "18\n");
  // Empty content stands in for a file that yields no counter. It must not count as a number that
  // fails to parse.
  tree.write(host + "/statistics/reset_statistics", "");

  const auto got = run(tree.root(), "fibrechannel");
  EXPECT_EQ(success(got), "1");
  // The supported speeds contain commas themselves, so this key has more commas than labels. The
  // node_name written above is not among the labels.
  EXPECT_EQ(series(got, "node_fibrechannel_info"),
            (Map{{"host0,16 Gbit,Online,Point-To-Point (direct nport connection),0x000002,0x1000e0071bce95f2,0x0,"
                  "Emulex SN1100E2P,Class 3,4 Gbit, 8 Gbit, 16 Gbit,30",
                  "1"}}));
  EXPECT_EQ(series(got, "node_fibrechannel_dumped_frames_total"), Map{});
  EXPECT_EQ(series(got, "node_fibrechannel_rx_frames_total"), (Map{{"host0", "3"}}));
  EXPECT_EQ(series(got, "node_fibrechannel_nos_total"), (Map{{"host0", "18"}}));
  EXPECT_EQ(series(got, "node_fibrechannel_tx_words_total"), (Map{{"host0", "0"}}));  // a file it lacks counts 0

  // A counter file that is present must parse; this one does not, so the collector fails, in
  // contrast to the absent tx_words that counted as 0 above.
  tree.write(host + "/statistics/tx_words", "many\n");
  EXPECT_EQ(success(run(tree.root(), "fibrechannel")), "0");
  std::filesystem::remove_all(tree.path(host + "/statistics"));
  EXPECT_EQ(success_alone(run(tree.root(), "fibrechannel")), "no data");
  // The statistics directory is still missing at this point, but a missing attribute is judged
  // first and turns the result from "no data" into a failure.
  std::filesystem::remove(tree.path(host + "/symbolic_name"));
  EXPECT_EQ(success(run(tree.root(), "fibrechannel")), "0");
}

// Rates and states as the kernel writes them, data counted in words of four
// bytes (exact past 64 bits), ports without a management agent, and the
// all-or-nothing reading node_exporter does.
TEST(InfinibandCollector, PortsRatesCountersAndFailures) {
  test_support::TempTree tree;
  const std::string dev = "/sys/class/infiniband/mlx5_0";
  tree.write(dev + "/fw_ver", "16.35.2000\n");
  tree.write(dev + "/hca_type", "MT4119\n");
  // Writes a port that is complete apart from its counters; the empty directory shows that a port
  // without a single counter file is still valid.
  auto port = [&](const std::string& n, const std::string& rate) {
    tree.write(dev + "/ports/" + n + "/state", "4: ACTIVE\n");
    tree.write(dev + "/ports/" + n + "/phys_state", "5: LinkUp\n");
    tree.write(dev + "/ports/" + n + "/rate", rate);
    tree.mkdir(dev + "/ports/" + n + "/counters");
  };
  port("1", "2.5 Gb/sec (1X SDR)\n");
  port("10", "100 Gb/sec (4X EDR)\n");
  tree.write(dev + "/ports/1/counters/port_rcv_data", "18446744073709551615\n");
  // The kernel's answer for a port without a management agent. It is skipped quietly, while other
  // text that is not a number fails the collector in the cases below.
  tree.write(dev + "/ports/1/counters/symbol_error", "N/A (no PMA)\n");
  tree.write(dev + "/ports/1/counters/port_xmit_wait", "0x10\n");

  const auto got = run(tree.root(), "infiniband");
  EXPECT_EQ(success(got), "1");
  EXPECT_EQ(series(got, "node_infiniband_info"), (Map{{"mlx5_0,,16.35.2000,MT4119", "1"}}));
  // Gigabits per second are turned into bytes: 2.5 * 10^9 / 8 = 312500000. The text in parentheses
  // plays no part.
  EXPECT_EQ(series(got, "node_infiniband_rate_bytes_per_second"),
            (Map{{"mlx5_0,1", "312500000"}, {"mlx5_0,10", "12500000000"}}));
  EXPECT_EQ(series(got, "node_infiniband_state_id"), (Map{{"mlx5_0,1", "4"}, {"mlx5_0,10", "4"}}));
  // 18446744073709551615 * 4 = 73786976294838206460, which no longer fits 64 bits and so must be
  // computed without wrapping or rounding.
  EXPECT_EQ(series(got, "node_infiniband_port_data_received_bytes_total"), (Map{{"mlx5_0,1", "73786976294838206460"}}));
  EXPECT_EQ(series(got, "node_infiniband_port_transmit_wait_total"), (Map{{"mlx5_0,1", "16"}}));
  EXPECT_EQ(series(got, "node_infiniband_symbol_error_total"), Map{});

  // One fault in an otherwise valid device. The last two cases differ from the first three on
  // purpose: content that cannot be parsed is a failure, a missing file means no data.
  struct Case {
    const char* name;
    std::string path;
    std::string content;  // "" removes it
    std::string success;
  } cases[] = {
      {"a state without its number", dev + "/ports/10/state", "ACTIVE\n", "0"},
      {"a rate without a unit", dev + "/ports/10/rate", "100\n", "0"},
      {"a counter that is not a number", dev + "/ports/10/counters/link_downed", "lots\n", "0"},
      {"no firmware version", dev + "/fw_ver", "", "no data"},
      {"no rate", dev + "/ports/1/rate", "", "no data"},
  };
  for (const auto& c : cases) {
    test_support::TempTree t;
    // Each case works on its own copy of the valid tree, so faults do not add up.
    std::filesystem::copy(tree.path("/sys"), t.path("/sys"), std::filesystem::copy_options::recursive);
    if (c.content.empty())
      std::filesystem::remove(t.path(c.path));
    else
      t.write(c.path, c.content);
    const auto broken = run(t.root(), "infiniband");
    EXPECT_EQ(success_alone(broken), c.success) << c.name;  // nothing of the device written
  }
}

// Slaves under lower_ or, on older kernels, slave_; a master without its
// slaves file means no bonding data at all.
TEST(BondingCollector, SlavesActiveAndMissingFiles) {
  test_support::TempTree tree;
  tree.write("/sys/class/net/bonding_masters", "bond0 bond1\n");
  tree.write("/sys/class/net/bond0/bonding/slaves", "eth0 eth1\n");
  tree.write("/sys/class/net/bond0/lower_eth0/bonding_slave/mii_status", "up\n");
  tree.write("/sys/class/net/bond0/slave_eth1/bonding_slave/mii_status", "down\n");
  // A master with an empty slaves list is valid and is written with 0 slaves and 0 active.
  tree.write("/sys/class/net/bond1/bonding/slaves", "\n");
  const auto got = run(tree.root(), "bonding");
  EXPECT_EQ(success(got), "1");
  EXPECT_EQ(series(got, "node_bonding_slaves"), (Map{{"bond0", "2"}, {"bond1", "0"}}));
  // Only a slave whose mii_status is up counts as active: eth0 is up and eth1 is down, so bond0
  // has 1 of its 2.
  EXPECT_EQ(series(got, "node_bonding_active"), (Map{{"bond0", "1"}, {"bond1", "0"}}));

  std::filesystem::remove(tree.path("/sys/class/net/bond1/bonding/slaves"));
  EXPECT_EQ(success_alone(run(tree.root(), "bonding")), "no data");
  // With a directory in its place the path exists but cannot be read as a file. That is a failure,
  // not the "no data" of an absent file.
  tree.mkdir("/sys/class/net/bond1/bonding/slaves");
  EXPECT_EQ(success(run(tree.root(), "bonding")), "0");
}

// Only stN drives (not their nstN and mode twins), nanoseconds as exact
// seconds, the ignored ones left out, and a missing statistic meaning no data.
TEST(TapestatsCollector, DrivesUnitsIgnoredAndMissing) {
  test_support::TempTree tree;
  const char* files[] = {"in_flight", "io_ns",     "other_cnt",      "read_byte_cnt", "read_cnt",
                         "read_ns",   "resid_cnt", "write_byte_cnt", "write_cnt",     "write_ns"};
  // The same ten statistics go under two real drives and two names that only resemble one, so a
  // wrongly accepted name would appear as an extra key below.
  for (const char* drive : {"st0", "st1", "nst0", "st0a"})
    for (const char* f : files) tree.write(std::string("/sys/class/scsi_tape/") + drive + "/stats/" + f, "1\n");
  tree.write("/sys/class/scsi_tape/st0/stats/io_ns", "9876543210123\n");
  const auto got = run(tree.root(), "tapestats");
  EXPECT_EQ(success(got), "1");
  // The division by 10^9 keeps all digits: 9876543210123 becomes 9876.543210123, and the 1 of st1
  // is written out as 0.000000001.
  EXPECT_EQ(series(got, "node_tape_io_time_seconds_total"), (Map{{"st0", "9876.543210123"}, {"st1", "0.000000001"}}));
  const auto ignored = run(tree.root(), "tapestats", {{"tapestats.ignored-devices", "^st1$"}});
  EXPECT_EQ(series(ignored, "node_tape_io_now"), (Map{{"st0", "1"}}));
  // One missing statistic on st1 also costs the intact st0 its series.
  std::filesystem::remove(tree.path("/sys/class/scsi_tape/st1/stats/resid_cnt"));
  EXPECT_EQ(success_alone(run(tree.root(), "tapestats")), "no data");
  // The file is back but holds a negative number, which these counters do not accept, so the
  // result moves from "no data" to a failure.
  tree.write("/sys/class/scsi_tape/st1/stats/resid_cnt", "-3\n");
  EXPECT_EQ(success(run(tree.root(), "tapestats")), "0");
}

}  // namespace
