#pragma once

// What the /proc collectors share for writing families (named apart from the
// collector table's add_family and add_sample, which take its deque).

#include <string>
#include <utility>
#include <vector>

#include "system_info_core/metrics.hpp"

namespace system_info_core::metrics {

// A family with its samples added in one go, so no reference into `out`
// outlives the next push.
inline Family& append_family(std::vector<Family>& out, std::string name, std::string help, Type type,
                             std::vector<std::string> label_names = {}) {
  out.push_back(Family{std::move(name), std::move(help), type, std::move(label_names), {}});
  return out.back();
}

inline void append_sample(Family& f, std::vector<std::string> labels, std::string value) {
  f.samples.push_back(Sample{std::move(labels), std::move(value)});
}

// A family of one unlabelled sample.
inline void append_single(std::vector<Family>& out, std::string name, std::string help, Type type, std::string value) {
  append_sample(append_family(out, std::move(name), std::move(help), type), {}, std::move(value));
}

}  // namespace system_info_core::metrics
