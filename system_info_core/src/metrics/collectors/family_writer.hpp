#pragma once

// What the /proc collectors share for writing families, into the collector
// table's deque or the vector of a pure family builder (named apart from the
// table's add_family and add_sample).

#include <string>
#include <utility>
#include <vector>

#include "system_info_core/metrics.hpp"

namespace system_info_core::metrics {

// A family with its samples added in one go, so no reference into a vector
// `out` outlives the next push.
template <class Out>
Family& append_family(Out& out, std::string name, std::string help, Type type,
                      std::vector<std::string> label_names = {}) {
  out.push_back(Family{std::move(name), std::move(help), type, std::move(label_names), {}});
  return out.back();
}

inline void append_sample(Family& f, std::vector<std::string> labels, std::string value) {
  f.samples.push_back(Sample{std::move(labels), std::move(value)});
}

// A family of one unlabelled sample.
template <class Out>
void append_single(Out& out, std::string name, std::string help, Type type, std::string value) {
  append_sample(append_family(out, std::move(name), std::move(help), type), {}, std::move(value));
}

}  // namespace system_info_core::metrics
