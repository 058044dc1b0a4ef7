// node_exporter's nvme collector: each NVMe controller's identity from
// /sys/class/nvme as an info series.

#include <algorithm>

#include "metrics/collector.hpp"
#include "platform/sysfs_value.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

void collect_nvme(Scrape& scrape, Families& out) {
  auto names = scrape.list_or_no_data("/sys/class/nvme");
  if (!names) return;
  std::sort(names->begin(), names->end());
  static constexpr const char* kFiles[] = {"firmware_rev", "model", "serial", "state"};
  std::vector<std::vector<std::string>> rows;
  for (const auto& name : *names) {
    std::vector<std::string> row = {name};
    for (const char* file : kFiles) {
      // A controller without one of them is no NVMe at all; either way
      // none is written.
      const auto text = scrape.read_or_no_data("/sys/class/nvme/" + name + "/" + file);
      if (!text) return;
      row.push_back(platform::to_valid_utf8(platform::trim(*text)));
    }
    rows.push_back(std::move(row));
  }
  auto& info = add_family(out, "node_nvme_info", "Non-numeric data from /sys/class/nvme/<device>, value is always 1.",
                          Type::gauge, {"device", "firmware_revision", "model", "serial", "state"});
  for (auto& row : rows) add_sample(info, std::move(row), "1");
}

}  // namespace system_info_core::metrics
