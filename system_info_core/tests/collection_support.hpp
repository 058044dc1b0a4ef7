#pragma once

// One collector run against a test tree, and its series read back by label.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "metrics/collect.hpp"
#include "system_info_core/root.hpp"

namespace test_support {

using Options = std::map<std::string, std::string, std::less<>>;

// statvfs answers all zeros: the collectors run here never reach a real
// filesystem's figures.
inline system_info_core::metrics::Collection run_collector(const system_info_core::Root& root, std::string collector,
                                                           Options options = {}) {
  using namespace system_info_core::metrics;
  CollectConfig config;
  config.root = root;
  config.collectors = std::vector<std::string>{std::move(collector)};
  config.options = std::move(options);
  return collect_families(config, StatvfsAll([](auto targets) { return StatvfsFigures(targets.size()); }), 100);
}

// Series of one family keyed by all their label values joined with ",".
inline std::map<std::string, std::string> series(const system_info_core::metrics::Collection& c,
                                                 std::string_view family) {
  std::map<std::string, std::string> out;
  for (const auto& f : c.families) {
    if (f.name != family) continue;
    for (const auto& s : f.samples) {
      std::string key;
      for (const auto& l : s.labels) {
        if (!key.empty()) key += ',';
        key += l;
      }
      out[key] = s.value;
    }
  }
  return out;
}

}  // namespace test_support
