// node_exporter's nvme collector: each NVMe controller's identity from
// /sys/class/nvme as an info series.

#include <algorithm>
#include <cerrno>

#include "metrics/collector.hpp"
#include "platform/sysfs_value.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

void collect_nvme(Scrape& scrape, Families& out) {
  auto names = scrape.list("/sys/class/nvme");
  if (!names) {
    if (!scrape.failed()) scrape.no_data("no " + scrape.root().path("/sys/class/nvme"));
    return;
  }
  std::sort(names->begin(), names->end());
  static constexpr const char* kFiles[] = {"firmware_rev", "model", "serial", "state"};
  std::vector<std::vector<std::string>> rows;
  for (const auto& name : *names) {
    std::vector<std::string> row = {name};
    for (const char* file : kFiles) {
      const std::string path = "/sys/class/nvme/" + name + "/" + file;
      int error = 0;
      const auto text = scrape.read_quietly(path, &error);
      if (!text) {
        // node_exporter takes a controller without one of them for no NVMe
        // at all, and anything else for a failure; either way it writes none.
        if (error != ENOENT && error != ENOTDIR)
          scrape.fail_read(path, error);
        else
          scrape.no_data(scrape.root().path(path) + " is not there");
        return;
      }
      row.push_back(platform::to_valid_utf8(platform::trim(*text)));
    }
    rows.push_back(std::move(row));
  }
  auto& info = add_family(out, "node_nvme_info", "Non-numeric data from /sys/class/nvme/<device>, value is always 1.",
                          Type::gauge, {"device", "firmware_revision", "model", "serial", "state"});
  for (auto& row : rows) add_sample(info, std::move(row), "1");
}

}  // namespace system_info_core::metrics
