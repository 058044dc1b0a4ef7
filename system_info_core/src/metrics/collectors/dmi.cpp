// node_exporter's dmi collector: the firmware's identity strings from
// /sys/class/dmi/id as one info series, labelled by what the machine has.

#include <algorithm>
#include <cerrno>

#include "metrics/collector.hpp"
#include "platform/sysfs_value.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

// Lists the directory once, then walks a fixed table of fields and reads those the listing shows
// as plain files, so an absent field costs no read. Names and contents gather in two parallel
// vectors, which become the label names of one gauge family and the labels of its single sample,
// whose value is 1. The family is added after the last read, so a failed read or an empty result
// leaves the output as it was.
void collect_dmi(Scrape& scrape, Families& out) {
  struct Field {
    const char* file;
    const char* label;
  };
  // Row order is label order in the exported series. The two names agree in each row but the last,
  // where sys_vendor becomes system_vendor.
  static constexpr Field kFields[] = {
      {"bios_date", "bios_date"},
      {"bios_release", "bios_release"},
      {"bios_vendor", "bios_vendor"},
      {"bios_version", "bios_version"},
      {"board_asset_tag", "board_asset_tag"},
      {"board_name", "board_name"},
      {"board_serial", "board_serial"},
      {"board_vendor", "board_vendor"},
      {"board_version", "board_version"},
      {"chassis_asset_tag", "chassis_asset_tag"},
      {"chassis_serial", "chassis_serial"},
      {"chassis_vendor", "chassis_vendor"},
      {"chassis_version", "chassis_version"},
      {"product_family", "product_family"},
      {"product_name", "product_name"},
      {"product_serial", "product_serial"},
      {"product_sku", "product_sku"},
      {"product_uuid", "product_uuid"},
      {"product_version", "product_version"},
      {"sys_vendor", "system_vendor"},
  };
  const std::string dir = "/sys/class/dmi/id";
  const auto files = scrape.entries(dir);
  if (!files) {
    // A listing that failed has already marked the scrape; only the other case, no directory, is
    // reported as no data.
    if (!scrape.failed()) scrape.no_data("no " + scrape.root().path(dir));
    return;
  }
  std::vector<std::string> labels, values;
  for (const Field& field : kFields) {
    const auto entry =
        std::find_if(files->begin(), files->end(), [&](const Scrape::Entry& e) { return e.name == field.file; });
    if (entry == files->end() || entry->kind != Scrape::Entry::Kind::file) continue;
    int error = 0;
    const auto text = scrape.read_quietly(dir + "/" + field.file, &error);
    if (!text) {
      // The serial numbers and UUID are root's only: left out for anyone else.
      if (error == EACCES || error == EPERM) continue;
      return scrape.fail_read(dir + "/" + field.file, error);
    }
    // Both vectors grow together, so labels[i] names values[i], and a field skipped above adds to
    // neither.
    labels.emplace_back(field.label);
    values.push_back(platform::to_valid_utf8(platform::trim(*text)));
  }
  if (labels.empty()) return scrape.no_data("nothing in " + scrape.root().path(dir));
  auto& info = add_family(out, "node_dmi_info",
                          "A metric with a constant '1' value labeled by bios_date, bios_release, bios_vendor, "
                          "bios_version, board_asset_tag, board_name, board_serial, board_vendor, board_version, "
                          "chassis_asset_tag, chassis_serial, chassis_vendor, chassis_version, product_family, "
                          "product_name, product_serial, product_sku, product_uuid, product_version, system_vendor if "
                          "provided by DMI.",
                          Type::gauge, labels);
  add_sample(info, std::move(values), "1");
}

}  // namespace system_info_core::metrics
