// node_exporter's edac collector: each memory controller's and csrow's
// corrected and uncorrected error counts from /sys/devices/system/edac/mc.

#include <algorithm>

#include "metrics/collector.hpp"
#include "metrics/decimal.hpp"
#include "platform/text.hpp"

namespace system_info_core::metrics {

namespace {

// The entries named prefix + a digit + anything, in name order, with the
// number they start with.
std::vector<std::pair<std::string, std::string>> numbered(Scrape& scrape, const std::string& dir,
                                                          std::string_view prefix) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& n : scrape.list(dir).value_or(std::vector<std::string>())) {
    if (n.size() <= prefix.size() || !n.starts_with(prefix) || n[prefix.size()] < '0' || n[prefix.size()] > '9')
      continue;
    std::size_t end = prefix.size();
    while (end < n.size() && n[end] >= '0' && n[end] <= '9') ++end;
    out.emplace_back(n, n.substr(prefix.size(), end - prefix.size()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// A count every controller and csrow has: missing or not a number fails
// the collector, which writes what it read up to there.
std::optional<uint64_t> count(Scrape& scrape, const std::string& path) {
  const auto text = scrape.read_required(path);
  if (!text) return std::nullopt;
  const auto n = platform::parse_u64(platform::trim(*text));
  if (!n) scrape.fail_read(path, 0, "not a number");
  return n;
}

}  // namespace

void collect_edac(Scrape& scrape, Families& out) {
  const std::string base = "/sys/devices/system/edac/mc";
  auto& ce = add_family(out, "node_edac_correctable_errors_total", "Total correctable memory errors.", Type::counter,
                        {"controller"});
  auto& ue = add_family(out, "node_edac_uncorrectable_errors_total", "Total uncorrectable memory errors.",
                        Type::counter, {"controller"});
  auto& row_ce = add_family(out, "node_edac_csrow_correctable_errors_total",
                            "Total correctable memory errors for this csrow.", Type::counter, {"controller", "csrow"});
  auto& row_ue =
      add_family(out, "node_edac_csrow_uncorrectable_errors_total", "Total uncorrectable memory errors for this csrow.",
                 Type::counter, {"controller", "csrow"});
  for (const auto& [name, controller] : numbered(scrape, base, "mc")) {
    const std::string dir = std::string(base).append("/").append(name);
    struct Row {
      const char* file;
      Family& family;
      bool csrow;  // the errors no csrow is known for
    } rows[] = {{"ce_count", ce, false},
                {"ce_noinfo_count", row_ce, true},
                {"ue_count", ue, false},
                {"ue_noinfo_count", row_ue, true}};
    for (const Row& r : rows) {
      const auto n = count(scrape, dir + "/" + r.file);
      if (!n) return;
      if (r.csrow)
        add_sample(r.family, {controller, "unknown"}, decimal(*n));
      else
        add_sample(r.family, {controller}, decimal(*n));
    }
    for (const auto& [row_name, csrow] : numbered(scrape, dir, "csrow")) {
      for (auto [file, family] : {std::pair<const char*, Family*>{"ce_count", &row_ce}, {"ue_count", &row_ue}}) {
        const auto n = count(scrape, std::string(dir).append("/").append(row_name).append("/").append(file));
        if (!n) return;
        add_sample(*family, {controller, csrow}, decimal(*n));
      }
    }
  }
}

}  // namespace system_info_core::metrics
