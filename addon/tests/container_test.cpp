/*
 * Converts a hand-made container record through the fake Node-API and checks its property order,
 * units and left-out figures, then registers the container table and calls its functions as
 * JavaScript would. The promise call only queues its work, so the test has to run the queue before
 * reading the promise's state. Tests end with a teardown, which runs the cleanup hooks and
 * finalizers registered on the environment.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container_callbacks.hpp"
#include "container_types.hpp"
#include "conversion_support.hpp"
#include "convert.hpp"
#include "fake_napi.hpp"

namespace {

using namespace system_info_node;

using test_support::keys;

// The CPU limit agrees with its parts: a quota of 150000 over a period of 100000 is 1.5. Memory
// has only its usage, and pressure only a CPU part with one total missing, so that gaps occur at
// two depths.
system_info_core::ContainerInfo sample() {
  system_info_core::ContainerInfo info;
  info.cgroup_version = 1;
  info.path = "/job";
  info.cpu =
      system_info_core::ContainerCpu{1.5, 150000, 100000, 4, 3300000000, 3000000000, 300000000, 22, 22, 4740000000};
  info.memory = system_info_core::ContainerMemory{};
  info.memory->usage = 360902656;
  info.pressure = system_info_core::ContainerPressure{system_info_core::ContainerPsi{1490000, std::nullopt, 1, 2, 3},
                                                      std::nullopt, std::nullopt};
  return info;
}

// Nested records in property order, units turned into seconds, and what the
// kernel did not give defining no property at any depth.
TEST(ContainerConversion, LayoutUnitsAndAbsentFigures) {
  FakeEnv fake;
  JsResult r = to_js_value(fake.env(), types::from_core(sample()));
  ASSERT_TRUE(r.ok());
  napi_value info = r.value();
  EXPECT_EQ(keys(info), (std::vector<std::string>{"cgroupVersion", "path", "cpu", "memory", "pressure"}));
  napi_value cpu = info->get("cpu");
  EXPECT_EQ(keys(cpu), (std::vector<std::string>{"limit", "quotaMicros", "periodMicros", "cpusetCpus", "usageSeconds",
                                                 "userSeconds", "systemSeconds", "periods", "throttledPeriods",
                                                 "throttledSeconds"}));
  EXPECT_EQ(cpu->get("limit")->number, 1.5);
  // CPU times are divided by 1e9, so 3300000000 becomes 3.3, whereas pressure totals are divided
  // by 1e6, so 1490000 becomes 1.49. Equality is exact: one division of whole numbers gives the
  // double nearest to the literal, which multiplying by a rounded factor might not.
  EXPECT_EQ(cpu->get("usageSeconds")->number, 3.3);
  EXPECT_EQ(cpu->get("throttledSeconds")->number, 4.74);
  EXPECT_EQ(keys(info->get("memory")), std::vector<std::string>{"usage"});
  napi_value pressure = info->get("pressure");
  // The two absent pressure records leave no key, not even one holding null.
  EXPECT_EQ(keys(pressure), std::vector<std::string>{"cpu"});
  EXPECT_EQ(keys(pressure->get("cpu")), (std::vector<std::string>{"someSeconds", "some10", "some60", "some300"}));
  EXPECT_EQ(pressure->get("cpu")->get("someSeconds")->number, 1.49);
  fake.state.teardown();
}

// The bound of 20 calls guards against a conversion that silently drops a nested record.
TEST(ContainerConversion, EveryCallCanFail) { test_support::fail_every_call(types::from_core(sample()), 20); }

// The table holds the synchronous call and the promise one; both answer on
// this machine, with a record or null.
TEST(ContainerTable, SynchronousAndPromiseCalls) {
  FakeEnv fake;
  napi_value exports = fake.state.make(napi_value__::Object);
  register_container_exports(fake.env(), exports);
  EXPECT_EQ(fake.state.pending, nullptr);
  // The table is defined as non-enumerable, so listing the addon's exports does not show it,
  // though it can be read by name.
  EXPECT_EQ(exports->hidden, std::vector<std::string>{"container"});
  napi_value table = exports->get("container");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(keys(table), (std::vector<std::string>{"getContainerInfo", "promises"}));
  napi_callback_info__ info;
  // The stored callback is called directly with no arguments, and its result sets what the promise
  // call is compared with.
  napi_value now = table->get("getContainerInfo")->callback(fake.env(), &info);
  ASSERT_NE(now, nullptr);
  EXPECT_TRUE(now->kind == napi_value__::Null || now->kind == napi_value__::Object);
  napi_value promise = table->get("promises")->get("getContainerInfo")->callback(fake.env(), &info);
  ASSERT_NE(promise, nullptr);
  // Exactly one piece of work was queued; running it here also runs its completion, which settles
  // the promise.
  EXPECT_EQ(fake.state.run_queued(), 1);
  ASSERT_EQ(promise->state, napi_value__::Resolved);
  // Only the kinds are compared, since the figures may change between the two calls.
  EXPECT_EQ(promise->result->kind, now->kind);
  fake.state.teardown();
}

// The first call of each function fails in turn. In all three cases there is one message for the
// whole table, and exports gets no half-built table.
TEST(ContainerTable, AFailedRegistrationIsThrown) {
  for (const char* function : {"napi_create_object", "napi_create_function", "napi_define_properties"}) {
    FakeEnv fake;
    fake.state.fail(function, 1, napi_generic_failure);
    napi_value exports = fake.state.make(napi_value__::Object);
    register_container_exports(fake.env(), exports);
    ASSERT_NE(fake.state.pending, nullptr) << function;
    EXPECT_EQ(fake.state.pending->get("message")->text, "Failed to register the container table") << function;
    EXPECT_EQ(exports->get("container"), nullptr) << function;
    fake.state.teardown();
  }
}

}  // namespace
