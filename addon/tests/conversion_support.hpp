#pragma once

// Checks on what a conversion makes of a record, against the fake Node-API.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert.hpp"
#include "fake_napi.hpp"

namespace test_support {

// An object's property names in the order they were set.
inline std::vector<std::string> keys(napi_value object) {
  std::vector<std::string> out;
  for (const auto& [k, v] : object->properties) out.push_back(k);
  return out;
}

// Fails every Node-API call a conversion makes, one at a time: each failure
// ends the conversion with that call's status and a reason. A conversion
// making `more_than` calls or fewer has lost some of its record.
template <class R>
void fail_every_call(const R& record, int more_than) {
  FakeEnv counting;
  ASSERT_TRUE(system_info_node::to_js_value(counting.env(), record).ok());
  int total = 0;
  for (const auto& [function, count] : counting.state.calls) {
    for (int nth = 1; nth <= count; ++nth, ++total) {
      FakeEnv fake;
      fake.state.fail(function, nth, napi_generic_failure);
      system_info_node::JsResult r = system_info_node::to_js_value(fake.env(), record);
      ASSERT_FALSE(r.ok()) << function << " #" << nth;
      EXPECT_EQ(r.error().status, napi_generic_failure);
      EXPECT_FALSE(r.error().reason.empty()) << function << " #" << nth;
      fake.state.teardown();
    }
  }
  EXPECT_GT(total, more_than);
  counting.state.teardown();
}

}  // namespace test_support
