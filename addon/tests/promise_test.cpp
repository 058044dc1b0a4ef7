/*
 * Drives the promise-returning calls and the metrics calls against an in-memory Node-API, so that
 * a test decides when queued work runs and which call fails. A callback is invoked directly and
 * returns a promise; run_queued then runs the reading and its completion, and deliver_calls takes
 * back the calls whose measuring window has ended. Only that window passes in real time, so those
 * tests wait on a clock. Failures are chosen by function name and by a call number counted from
 * the environment's creation, so where fail is called matters less than how many calls came before
 * it. An environment is torn down at the end of a test, or in the middle of it where closing is
 * what is tested.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "callbacks.hpp"
#include "conversion_support.hpp"
#include "exports.hpp"
#include "fake_napi.hpp"
#include "promise_callbacks.hpp"
#include "system_info_core/metrics.hpp"

namespace {

using namespace system_info_node;
using Clock = std::chrono::steady_clock;

// An environment with the promise table registered.
struct PromiseEnv : FakeEnv {
  // Registers the promise functions directly on a bare object, without the rest of the module. The
  // calls made here already count, so a test that fails the nth call of a function must allow for
  // registration.
  PromiseEnv() {
    exports = state.make(napi_value__::Object);
    register_promise_exports(env(), exports);
  }
  // Tears down even when an ASSERT leaves the test early. Tests that tear down themselves reach
  // this a second time, so teardown has to bear being repeated.
  ~PromiseEnv() { state.teardown(); }
  // The callback info lives only as long as this call, so a callback has to take its arguments
  // before it returns; work that runs later cannot go back to them.
  napi_value call(napi_callback cb, std::vector<napi_value> args = {}) {
    napi_callback_info__ info{std::move(args)};
    return cb(env(), &info);
  }
  napi_value exports;
};

using test_support::keys;

// A null error gives two empty strings and a missing property gives an empty one, so a comparison
// fails with readable text instead of following a null pointer.
std::pair<std::string, std::string> message_and_code(napi_value error) {
  if (!error) return {};
  napi_value message = error->get("message"), code = error->get("code");
  return {message ? message->text : "", code ? code->text : ""};
}

// Comparing the key lists whole fixes the order of definition as well as the names, and the single
// instance-data call shows that one state serves the whole table.
TEST(PromiseRegistration, DefinesTheNineNamesOfTheSynchronousModule) {
  PromiseEnv fake;
  FakeEnv sync;
  napi_value sync_exports = sync.state.make(napi_value__::Object);
  register_exports(sync.env(), sync_exports);
  EXPECT_EQ(keys(fake.exports), keys(sync_exports));
  EXPECT_EQ(fake.state.pending, nullptr);
  EXPECT_EQ(fake.state.count("napi_set_instance_data"), 1);
}

TEST(PromiseRegistration, StateFailureIsThrownAndNothingIsDefined) {
  // Each step is failed alone in a fresh environment. Both must give the same message, and the
  // exports must stay empty, so no promise function can be called without its state.
  for (const char* function : {"napi_add_env_cleanup_hook", "napi_set_instance_data"}) {
    FakeEnv fake;
    fake.state.fail(function, 1, napi_generic_failure);
    napi_value exports = fake.state.make(napi_value__::Object);
    register_promise_exports(fake.env(), exports);
    EXPECT_EQ(message_and_code(fake.state.pending),
              (std::pair<std::string, std::string>{"Failed to prepare the promise calls", "GenericFailure"}))
        << function;
    EXPECT_TRUE(exports->properties.empty()) << function;
    // Teardown also runs after the failed registration, so whatever hook or data the step that did
    // succeed left behind is exercised too.
    fake.state.teardown();
  }
}

// The module: the nine synchronous functions are its exports, the promise
// table a hidden tenth property holding the nine promise functions.
TEST(ModuleRegistration, NineExportsAndAHiddenPromiseTable) {
  FakeEnv fake;
  napi_value exports = fake.state.make(napi_value__::Object);
  EXPECT_EQ(register_module(fake.env(), exports), exports);
  EXPECT_EQ(fake.state.pending, nullptr);
  // The key list includes the hidden properties, in definition order, so it is taken apart from
  // the back: container, metrics, promises, and then the nine functions remain. The size check
  // comes first because back and pop_back need a non-empty vector.
  std::vector<std::string> names = keys(exports);
  ASSERT_GE(names.size(), 3u);
  EXPECT_EQ(names.back(), "container");
  names.pop_back();
  EXPECT_EQ(names.back(), "metrics");
  names.pop_back();
  ASSERT_EQ(names.back(), "promises");
  names.pop_back();
  EXPECT_EQ(names, (std::vector<std::string>{"getHostInfo", "getNetworkInfo", "getCurrentNetwork", "getProcessInfo",
                                             "getCurrentProcessInfo", "getCpuInfo", "getMemoryInfo", "getDiskInfo",
                                             "getGpuInfo"}));
  // Hidden means defined as non-enumerable: the three are still found by name but do not show when
  // the exports are listed.
  EXPECT_EQ(exports->hidden, (std::vector<std::string>{"promises", "metrics", "container"}));
  napi_value metrics = exports->get("metrics");
  ASSERT_NE(metrics, nullptr);
  EXPECT_EQ(keys(metrics), (std::vector<std::string>{"collect", "collectors", "options", "prepare", "gzip"}));
  napi_value promises = exports->get("promises");
  ASSERT_NE(promises, nullptr);
  EXPECT_EQ(keys(promises), names);
  // Relies on both tables being defined in the order of kExports: entry i must carry its
  // synchronous callback in the exports and its promise callback in the hidden table. A pair
  // swapped in kExports would show up in the tests that compare results, not here.
  for (std::size_t i = 0; i < kExports.size(); ++i) {
    EXPECT_EQ(exports->properties[i].second->callback, kExports[i].callback) << names[i];
    EXPECT_EQ(promises->properties[i].second->callback, kExports[i].promise_callback) << names[i];
  }
  // Node-API keeps one instance-data pointer per environment, so a second call would replace the
  // first one's state.
  EXPECT_EQ(fake.state.count("napi_set_instance_data"), 1);
  fake.state.teardown();
}

// The metrics reach JavaScript as external Buffers, or as copies where the
// runtime refuses external memory; the same bytes either way.
TEST(MetricsCall, BuffersHandedOverOrCopiedWhereExternalMemoryIsRefused) {
  for (const bool refused : {false, true}) {
    FakeEnv fake;
    napi_value exports = fake.state.make(napi_value__::Object);
    register_module(fake.env(), exports);
    napi_value collect = exports->get("metrics")->get("collect");
    ASSERT_NE(collect, nullptr);
    // Only the first attempt at an external buffer is refused. The fallback is therefore taken
    // once, which is why exactly one copy is expected below although several buffers are returned.
    if (refused) fake.state.fail("napi_create_external_buffer", 1, napi_no_external_buffers_allowed);
    napi_value no_json = fake.state.make(napi_value__::Boolean);
    napi_callback_info__ info{{no_json, fake.state.number(2)}};
    napi_value promise = collect->callback(fake.env(), &info);
    ASSERT_NE(promise, nullptr);
    EXPECT_EQ(fake.state.run_queued(), 1);
    ASSERT_EQ(promise->state, napi_value__::Resolved) << refused;
    const auto& out = promise->result->elements;
    // The result has seven fixed places, and what was not asked for stays null instead of shifting
    // the others. The null checks stop the test before the text of a missing buffer is read.
    ASSERT_EQ(out.size(), 7u);
    ASSERT_TRUE(out[0] && out[1] && out[4] && out[5]) << refused;
    EXPECT_EQ(out[2], nullptr);
    EXPECT_EQ(out[3], nullptr);
    EXPECT_EQ(out[6], nullptr);
    EXPECT_TRUE(out[0]->text.starts_with("# HELP ")) << refused;
    EXPECT_TRUE(out[1]->text.ends_with("# EOF\n")) << refused;
    // These two bytes open every gzip stream, so the check tells compressed output from plain text
    // without unpacking it.
    EXPECT_TRUE(out[4]->text.starts_with("\x1f\x8b")) << refused;
    EXPECT_EQ(fake.state.count("napi_create_buffer_copy"), refused ? 1 : 0);
    fake.state.teardown();
  }
}

// gzip(buffer) compresses a copy on the threadpool; anything but a Buffer
// rejects.
TEST(MetricsCall, GzipOfABufferAndItsFailures) {
  FakeEnv fake;
  napi_value exports = fake.state.make(napi_value__::Object);
  register_module(fake.env(), exports);
  napi_value gzip = exports->get("metrics")->get("gzip");
  ASSERT_NE(gzip, nullptr);
  // The body is made through the Node-API call, not by hand, so that it carries the mark of a
  // Buffer which the wrong arguments below lack.
  napi_value body = nullptr;
  ASSERT_EQ(napi_create_buffer_copy(fake.env(), 5, "hello", nullptr, &body), napi_ok);

  napi_callback_info__ info{{body}};
  napi_value promise = gzip->callback(fake.env(), &info);
  ASSERT_NE(promise, nullptr);
  body->text = "changed";  // the bytes were copied at the call
  EXPECT_EQ(fake.state.run_queued(), 1);
  ASSERT_EQ(promise->state, napi_value__::Resolved);
  ASSERT_TRUE(promise->result->buffer);
  // The third byte is the compression method, 8 for deflate.
  EXPECT_TRUE(promise->result->text.starts_with("\x1f\x8b\x08"));
  // A gzip member of five bytes stored or coded ends with their CRC and length.
  EXPECT_TRUE(promise->result->text.ends_with(std::string("\x86\xa6\x10\x36\x05\x00\x00\x00", 8)));

  // A string with the same characters and an object that is no Buffer must both be refused. The
  // promise is already rejected when the call returns, before any queued work is run.
  for (napi_value wrong : {fake.state.string("hello"), fake.state.make(napi_value__::Object)}) {
    napi_callback_info__ bad{{wrong}};
    napi_value rejected = gzip->callback(fake.env(), &bad);
    ASSERT_NE(rejected, nullptr);
    EXPECT_EQ(rejected->state, napi_value__::Rejected);
    EXPECT_EQ(message_and_code(rejected->result),
              (std::pair<std::string, std::string>{"gzip takes a Buffer", "InvalidArg"}));
  }
  napi_callback_info__ none{{}};
  EXPECT_EQ(gzip->callback(fake.env(), &none)->state, napi_value__::Rejected);
  fake.state.teardown();
}

// The third argument chooses the paths, collectors and options; anything
// but an object of that shape is a TypeError before any work is queued.
TEST(MetricsCall, ConfigurationChoosesCollectorsAndBadShapesThrow) {
  FakeEnv fake;
  napi_value exports = fake.state.make(napi_value__::Object);
  register_module(fake.env(), exports);
  napi_value collect = exports->get("metrics")->get("collect");
  // Builds an object by filling its property list directly, so the test's own values add no
  // Node-API calls to the counts.
  auto object = [&](std::vector<std::pair<std::string, napi_value>> properties) {
    napi_value o = fake.state.make(napi_value__::Object);
    o->properties = std::move(properties);
    return o;
  };
  auto array = [&](std::vector<napi_value> elements) {
    napi_value a = fake.state.make(napi_value__::Array);
    a->elements = std::move(elements);
    return a;
  };
  napi_value config = object({{"procfs", fake.state.string("/proc")},
                              {"collectors", array({fake.state.string("loadavg")})},
                              {"options", object({{"netdev.device-exclude", fake.state.string("^lo$")}})}});
  napi_callback_info__ info{{fake.state.make(napi_value__::Boolean), fake.state.number(0), config}};
  napi_value promise = collect->callback(fake.env(), &info);
  ASSERT_NE(promise, nullptr);
  EXPECT_EQ(fake.state.run_queued(), 1);
  ASSERT_EQ(promise->state, napi_value__::Resolved);
  const std::string& text = promise->result->elements[0]->text;
  // The trailing space matters: without it the search would also be satisfied by node_load15.
  EXPECT_NE(text.find("node_load1 "), std::string::npos);
  // The cpu family is missing because the configuration names loadavg alone; a collector list
  // replaces the default choice and does not add to it.
  EXPECT_EQ(text.find("node_cpu_seconds_total"), std::string::npos);
  // The sixth place holds one row for each collector that was run, so a single row shows again
  // that nothing else was.
  EXPECT_EQ(promise->result->elements[5]->text, "[[\"loadavg\",true,\"\",false]]");

  // Each entry breaks the shape at a different level: the whole value, a path, the collector list,
  // an element of that list, and an option's value. The index printed with a failure tells which.
  const std::vector<napi_value> bad = {
      fake.state.string("cpu"),
      object({{"procfs", fake.state.number(1)}}),
      object({{"collectors", fake.state.string("cpu")}}),
      object({{"collectors", array({fake.state.number(1)})}}),
      object({{"options", object({{"cpu.info", fake.state.make(napi_value__::Boolean)}})}}),
  };
  for (std::size_t i = 0; i < bad.size(); ++i) {
    napi_callback_info__ wrong{{fake.state.make(napi_value__::Boolean), fake.state.number(0), bad[i]}};
    EXPECT_EQ(collect->callback(fake.env(), &wrong), nullptr) << i;
    ASSERT_NE(fake.state.pending, nullptr) << i;
    EXPECT_EQ(fake.state.pending->get("name")->text, "TypeError") << i;
    // Zero works run shows that the shape is checked before anything is queued, so a bad
    // configuration costs no reading.
    EXPECT_EQ(fake.state.run_queued(), 0) << i;
    // Cleared on every round, since an exception left from the last entry would let the next one
    // pass without throwing.
    fake.state.pending = nullptr;
  }

  // A prepared handle stands for its configuration; a foreign external does
  // not pass for one.
  napi_value prepare = exports->get("metrics")->get("prepare");
  napi_callback_info__ to_prepare{{config}};
  napi_value handle = prepare->callback(fake.env(), &to_prepare);
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->kind, napi_value__::External);
  // The handle goes in the same place as the plain object did, and the result must be the same
  // single row.
  napi_callback_info__ with_handle{{fake.state.make(napi_value__::Boolean), fake.state.number(0), handle}};
  napi_value prepared = collect->callback(fake.env(), &with_handle);
  ASSERT_NE(prepared, nullptr);
  EXPECT_EQ(fake.state.run_queued(), 1);
  ASSERT_EQ(prepared->state, napi_value__::Resolved);
  EXPECT_EQ(prepared->result->elements[5]->text, "[[\"loadavg\",true,\"\",false]]");
  int foreign_data = 0;
  napi_value foreign = nullptr;
  // This external has the right kind but was never tagged, so kind alone must not be enough: the
  // data pointer of a stranger would otherwise be read as a configuration.
  ASSERT_EQ(napi_create_external(fake.env(), &foreign_data, nullptr, nullptr, &foreign), napi_ok);
  napi_callback_info__ with_foreign{{fake.state.make(napi_value__::Boolean), fake.state.number(0), foreign}};
  EXPECT_EQ(collect->callback(fake.env(), &with_foreign), nullptr);
  ASSERT_NE(fake.state.pending, nullptr);
  EXPECT_EQ(fake.state.pending->get("name")->text, "TypeError");
  EXPECT_EQ(fake.state.run_queued(), 0);
  fake.state.pending = nullptr;
  // A bad shape is refused when prepared; a handle that cannot be made or
  // tagged is an error, never a handle.
  napi_callback_info__ bad_prepare{{bad[1]}};
  EXPECT_EQ(prepare->callback(fake.env(), &bad_prepare), nullptr);
  ASSERT_NE(fake.state.pending, nullptr);
  EXPECT_EQ(fake.state.pending->get("name")->text, "TypeError");
  fake.state.pending = nullptr;
  for (const char* step : {"napi_create_external", "napi_type_tag_object"}) {
    // Call numbers run from the environment's creation, and prepare and this test have already
    // made such calls, so the next one is the count so far plus one. If two were made, the third
    // fails.
    fake.state.fail(step, fake.state.count(step) + 1, napi_generic_failure);
    EXPECT_EQ(prepare->callback(fake.env(), &to_prepare), nullptr) << step;
    ASSERT_NE(fake.state.pending, nullptr) << step;
    EXPECT_EQ(fake.state.pending->get("message")->text, "Failed to keep the metrics configuration") << step;
    fake.state.pending = nullptr;
    fake.state.failure.reset();
  }

  napi_callback_info__ none{{}};
  napi_value rows = exports->get("metrics")->get("collectors")->callback(fake.env(), &none);
  ASSERT_NE(rows, nullptr);
  ASSERT_FALSE(rows->elements.empty());
  // Rows of [name, on by default], in name order; cpu among them.
  bool cpu = false;
  // Strictly ascending names rule out duplicates as well as disorder.
  for (std::size_t i = 0; i < rows->elements.size(); ++i) {
    const auto& row = rows->elements[i];
    ASSERT_EQ(row->elements.size(), 2u) << i;
    EXPECT_EQ(row->elements[1]->kind, napi_value__::Boolean) << row->elements[0]->text;
    if (i > 0) EXPECT_LT(rows->elements[i - 1]->elements[0]->text, row->elements[0]->text);
    cpu = cpu || row->elements[0]->text == "cpu";
  }
  EXPECT_TRUE(cpu);
  napi_value options = exports->get("metrics")->get("options")->callback(fake.env(), &none);
  ASSERT_NE(options, nullptr);
  EXPECT_FALSE(options->elements.empty());
  fake.state.teardown();
}

// The number 2 asks for the families in columns alone, whatever gzip asks.
TEST(MetricsCall, ColumnsAloneAskedByNumber) {
  FakeEnv fake;
  napi_value exports = fake.state.make(napi_value__::Object);
  register_module(fake.env(), exports);
  napi_value collect = exports->get("metrics")->get("collect");
  // The first argument is a number here where the other tests pass a Boolean. The second still
  // asks for compression, yet the first five places, text and gzip alike, must stay null.
  napi_callback_info__ info{{fake.state.number(2), fake.state.number(3)}};
  napi_value promise = collect->callback(fake.env(), &info);
  ASSERT_NE(promise, nullptr);
  EXPECT_EQ(fake.state.run_queued(), 1);
  ASSERT_EQ(promise->state, napi_value__::Resolved);
  const auto& out = promise->result->elements;
  ASSERT_EQ(out.size(), 7u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(out[i], nullptr) << i;
  ASSERT_NE(out[5], nullptr);
  ASSERT_NE(out[6], nullptr);
  // The head's length, then the values' offset, past the head.
  const std::string& columns = out[6]->text;
  // The size check keeps index 8 in range. The two numbers fill bytes 0 to 7, so the bracket that
  // opens the head comes at byte 8.
  ASSERT_GE(columns.size(), 10u);
  EXPECT_EQ(columns[8], '[');
  fake.state.teardown();
}

TEST(ModuleRegistration, AFailedTableIsThrown) {
  const std::pair<const char*, const char*> cases[] = {
      {"napi_create_object", "Failed to register the table `promises`"},
      {"napi_define_properties", "Failed to register the table `promises`"},
      {"napi_set_instance_data", "Failed to prepare the promise calls"},
  };
  // The first call of each function is the one that fails, so the message also fixes which step
  // reaches it first: the promise table is made before the other tables.
  for (const auto& [function, message] : cases) {
    FakeEnv fake;
    fake.state.fail(function, 1, napi_generic_failure);
    napi_value exports = fake.state.make(napi_value__::Object);
    register_module(fake.env(), exports);
    EXPECT_EQ(message_and_code(fake.state.pending), (std::pair<std::string, std::string>{message, "GenericFailure"}))
        << function;
    fake.state.teardown();
  }
}

// The report is read only when the work runs, and the promise is resolved
// with the record the synchronous call converts to.
TEST(PromiseCalls, ResolveWithTheSynchronousRecordOnceTheWorkHasRun) {
  // These calls take no argument and need no measuring window, so one queued work is enough to
  // settle them. The others have tests of their own.
  const std::pair<napi_callback, napi_callback> cases[] = {
      {get_host_info_promise_callback, get_host_info_c_callback},
      {get_network_info_promise_callback, get_network_info_c_callback},
      {get_current_process_info_promise_callback, get_current_process_info_c_callback},
      {get_memory_info_promise_callback, get_memory_info_c_callback},
      {get_disk_info_promise_callback, get_disk_info_c_callback},
  };
  for (const auto& [async_cb, sync_cb] : cases) {
    PromiseEnv fake;
    napi_value promise = fake.call(async_cb);
    ASSERT_NE(promise, nullptr);
    EXPECT_EQ(promise->state, napi_value__::Pending);
    // Creating objects is the conversion's mark: a count of zero after the call shows that nothing
    // was converted on the way in.
    EXPECT_EQ(fake.state.count("napi_create_object"), 0) << "converted before the work ran";
    EXPECT_EQ(fake.state.run_queued(), 1);
    ASSERT_EQ(promise->state, napi_value__::Resolved);
    napi_value now = fake.call(sync_cb);
    // Only the kind and the property names are compared. The two readings are taken at different
    // moments, so figures such as free memory may differ.
    EXPECT_EQ(promise->result->kind, now->kind);
    if (now->kind == napi_value__::Object) {
      EXPECT_EQ(keys(promise->result), keys(now));
    }
    EXPECT_EQ(fake.state.pending, nullptr);
  }
}

TEST(PromiseCalls, GpuInfoResolvesToNullWithoutWork) {
  PromiseEnv fake;
  napi_value promise = fake.call(get_gpu_info_promise_callback);
  ASSERT_EQ(promise->state, napi_value__::Resolved);
  EXPECT_EQ(promise->result->kind, napi_value__::Null);
  // With no work created, the promise is settled before the callback returns, and run_queued is
  // not needed.
  EXPECT_EQ(fake.state.count("napi_create_async_work"), 0);
}

TEST(PromiseCalls, BadProcessArgumentRejectsAtOnceWithTheSynchronousError) {
  const napi_value__::Kind kinds[] = {napi_value__::Undefined, napi_value__::String, napi_value__::BigInt,
                                      napi_value__::Object};
  // Also where the runtime's conversion coerces (Deno's).
  for (bool coercing : {false, true}) {
    for (auto kind : kinds) {
      PromiseEnv fake;
      // Only the promise side is made to coerce. The synchronous environment below keeps the
      // strict conversion and so supplies the expected error; if the promise call trusted the
      // coerced 0, it would start work for process 0 instead of rejecting.
      fake.state.coercing_uint32 = coercing;
      napi_value promise = fake.call(get_process_info_promise_callback, {fake.state.make(kind)});
      ASSERT_EQ(promise->state, napi_value__::Rejected) << kind << " coercing " << coercing;
      FakeEnv sync;
      napi_callback_info__ info{{sync.state.make(kind)}};
      get_process_info_c_callback(sync.env(), &info);
      EXPECT_EQ(message_and_code(promise->result), message_and_code(sync.state.pending)) << kind;
      EXPECT_EQ(message_and_code(promise->result).second, "NumberExpected") << kind;
      EXPECT_EQ(fake.state.count("napi_create_async_work"), 0) << "read something";
      // The error must arrive by the promise alone; left pending as well, it would also be thrown
      // at the caller.
      EXPECT_EQ(fake.state.pending, nullptr);
    }
  }
  PromiseEnv fake;
  // Arguments that cannot be read at all still give a rejection and not a throw, as the promise is
  // there to carry the error.
  fake.state.fail("napi_get_cb_info", 1, napi_invalid_arg);
  napi_value promise = fake.call(get_process_info_promise_callback, {fake.state.number(1)});
  ASSERT_EQ(promise->state, napi_value__::Rejected);
  EXPECT_EQ(message_and_code(promise->result),
            (std::pair<std::string, std::string>{"Failed to initialize napi function call.", "InvalidArg"}));
}

// One step of starting a call and how its failure is reported. Before the promise exists there is
// nothing to reject, so the error is thrown; from then on it goes through the promise.
struct StartFailure {
  const char* function;
  bool thrown;  // else the promise is rejected
  std::string message;
};

TEST(PromiseCalls, EachFailingStartStepThrowsOrRejects) {
  const StartFailure cases[] = {
      {"napi_get_instance_data", true, "Failed to find the environment's promise state"},
      {"napi_create_promise", true, "Failed to create a promise"},
      {"napi_create_async_work", false, "Failed to create the report's asynchronous work"},
      {"napi_queue_async_work", false, "Failed to queue the report's asynchronous work"},
  };
  for (const auto& c : cases) {
    PromiseEnv fake;
    fake.state.fail(c.function, 1, napi_generic_failure);
    napi_value promise = fake.call(get_memory_info_promise_callback);
    if (c.thrown) {
      EXPECT_EQ(promise, nullptr) << c.function;
      EXPECT_EQ(message_and_code(fake.state.pending),
                (std::pair<std::string, std::string>{c.message, "GenericFailure"}));
    } else {
      ASSERT_NE(promise, nullptr) << c.function;
      ASSERT_EQ(promise->state, napi_value__::Rejected) << c.function;
      EXPECT_EQ(message_and_code(promise->result), (std::pair<std::string, std::string>{c.message, "GenericFailure"}));
      EXPECT_EQ(fake.state.pending, nullptr);
    }
    // Nothing may stay queued after a failed start, or its completion would settle a promise that
    // is already rejected.
    EXPECT_EQ(fake.state.run_queued(), 0) << c.function;
  }
}

// Fails, one at a time, every Node-API call the complete step makes for a
// report: each rejects the promise with that call's code and a reason, and
// leaves no exception pending.
TEST(PromiseCalls, EveryCallOfTheConversionCanFailAndRejects) {
  // A first run without failures counts the calls. The snapshot taken before run_queued separates
  // those made at the start from those made by the work and its completion.
  PromiseEnv counting;
  counting.call(get_host_info_promise_callback);
  const auto before = counting.state.calls;
  counting.state.run_queued();
  int total = 0;
  for (const auto& [function, count] : counting.state.calls) {
    const auto it = before.find(function);
    const int start = it == before.end() ? 0 : it->second;
    // Only the calls added by the completion are failed: with 2 before and 5 after, these are
    // numbers 3, 4 and 5. This holds because each fresh environment repeats the same calls in the
    // same order.
    for (int nth = start + 1; nth <= count; ++nth) {
      // Left out because neither converts anything: one releases the finished work and the other
      // is the settling itself.
      if (function == "napi_delete_async_work" || function == "napi_resolve_deferred") continue;
      ++total;
      PromiseEnv fake;
      napi_value promise = fake.call(get_host_info_promise_callback);
      // Set after the call has started, though the number still counts from the environment's
      // creation. The status is one with its own code, so the code seen below must come from this
      // failure.
      fake.state.fail(function, nth, napi_string_expected);
      fake.state.run_queued();
      ASSERT_EQ(promise->state, napi_value__::Rejected) << function << " #" << nth;
      auto [message, code] = message_and_code(promise->result);
      EXPECT_EQ(code, "StringExpected") << function << " #" << nth;
      EXPECT_FALSE(message.empty()) << function << " #" << nth;
      EXPECT_EQ(fake.state.pending, nullptr);
    }
  }
  // Guards against an empty pass: if the counting run made no calls, the loops above would check
  // nothing and still succeed.
  EXPECT_GT(total, 10);
}

TEST(PromiseCalls, AnExceptionPendingAtTheFailureIsWhatRejects) {
  PromiseEnv fake;
  napi_value promise = fake.call(get_host_info_promise_callback);
  napi_value thrown = fake.state.string("thrown meanwhile");
  // The exception is set before the failing call, as if JavaScript had thrown in between. The
  // promise must be rejected with that same value, not with a new error about the failed call, and
  // the exception must be taken off the environment.
  fake.state.pending = thrown;
  fake.state.fail("napi_create_object", 1, napi_pending_exception);
  fake.state.run_queued();
  ASSERT_EQ(promise->state, napi_value__::Rejected);
  EXPECT_EQ(promise->result, thrown);
  EXPECT_EQ(fake.state.pending, nullptr);
}

// The window: the first reading's work, then nothing queued and the
// thread-safe function ref'd while the timer waits, then the second reading's
// work once it hands the call back.
TEST(PromiseWindows, FirstReadingWindowSecondReading) {
  const std::pair<napi_callback, std::chrono::milliseconds> cases[] = {
      {get_cpu_info_promise_callback, std::chrono::milliseconds(200)},
      {get_current_network_promise_callback, std::chrono::milliseconds(100)},
  };
  for (const auto& [cb, window] : cases) {
    PromiseEnv fake;
    // Two calls at once show that their windows share one thread-safe function. Its reference
    // count stays 1 for both, so it is referenced for the group and not per call.
    std::vector<napi_value> promises = {fake.call(cb), fake.call(cb)};
    // Before the first readings: each window opens after its reading.
    const auto before = Clock::now();
    EXPECT_EQ(fake.state.run_queued(), 2);
    ASSERT_EQ(fake.state.tsfns.size(), 1u) << "one thread-safe function per environment";
    EXPECT_EQ(fake.state.tsfns[0]->refs, 1) << "a call in its window holds the loop";
    for (napi_value p : promises) EXPECT_EQ(p->state, napi_value__::Pending);
    int delivered = 0;
    // The two windows may end together or apart, so the calls can arrive as one batch of 2 or as 1
    // and 1. A batch of 0 means that the wait ran out, and the assertion ends the loop.
    while (delivered < 2) {
      const int n = fake.state.deliver_calls();
      ASSERT_GT(n, 0) << "the timer never handed the calls back";
      delivered += n;
    }
    // A lower bound only: the windows may last longer, never less.
    EXPECT_GE(Clock::now() - before, window);
    EXPECT_EQ(fake.state.tsfns[0]->refs, 0) << "no call in its window, nothing holds the loop";
    // Delivery does not settle the promises; it queues a second work for each call, and only that
    // one's completion resolves them.
    EXPECT_EQ(fake.state.run_queued(), 2);
    for (napi_value p : promises) {
      ASSERT_EQ(p->state, napi_value__::Resolved);
      EXPECT_EQ(p->result->kind, napi_value__::Object);
    }
  }
}

// The promise has already been returned to the caller by the time the failure shows, so it is
// rejected and nothing is left waiting for a window that cannot open.
TEST(PromiseWindows, ThreadSafeFunctionFailureRejects) {
  PromiseEnv fake;
  fake.state.fail("napi_create_threadsafe_function", 1, napi_generic_failure);
  napi_value promise = fake.call(get_cpu_info_promise_callback);
  fake.state.run_queued();
  ASSERT_EQ(promise->state, napi_value__::Rejected);
  EXPECT_EQ(message_and_code(promise->result),
            (std::pair<std::string, std::string>{"Failed to create the measuring window's thread-safe function",
                                                 "GenericFailure"}));
}

// Torn down with calls in every stage: each is rejected with "Closing" or
// dropped, none is settled twice, and the timer never calls the closed
// function once it is finalized.
TEST(PromiseWindows, TeardownWithCallsPendingLeavesNoLateCall) {
  auto fake = std::make_unique<PromiseEnv>();
  napi_value in_window = fake->call(get_current_network_promise_callback);
  // Runs the first reading, so this call is inside its window at teardown, while the one made next
  // is still waiting in the queue.
  fake->state.run_queued();
  napi_value queued = fake->call(get_memory_info_promise_callback);
  fake->state.teardown();
  EXPECT_EQ(in_window->state, napi_value__::Rejected);
  EXPECT_EQ(message_and_code(in_window->result).second, "Closing");
  // As node does, work still queued completes after the hooks ran.
  fake->state.run_queued();
  EXPECT_EQ(queued->state, napi_value__::Rejected);
  EXPECT_EQ(message_and_code(queued->result).second, "Closing");
  // The window lasts 100 ms, so after 150 ms a timer that had not been stopped would have tried to
  // hand its call back.
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_EQ(fake->state.tsfns[0]->calls_after_close, 0);
  EXPECT_TRUE(fake->state.tsfns[0]->queue.empty());
}

// Node closes a thread-safe function before it finalizes it; a window that
// ends in between is refused, and the call must still be handed back to the
// finalizer rather than lost.
TEST(PromiseWindows, AWindowEndingWhileTheFunctionClosesIsNotLost) {
  PromiseEnv fake;
  napi_value promise = fake.call(get_current_network_promise_callback);
  fake.state.run_queued();
  ASSERT_EQ(fake.state.tsfns.size(), 1u);
  // The test plays node's part through this reference, closing the function by hand to hold it
  // between closing and finalizing.
  napi_threadsafe_function__& back = *fake.state.tsfns[0];
  {
    // The timer hands calls back from a thread of its own, so the flag is changed under the same
    // mutex as the calls.
    std::lock_guard lock(back.mutex);
    back.closing = true;
  }
  // Waits up to 3 seconds, 300 rounds of 10 ms, for a window of 100 ms. The lock ends with its
  // inner block so that it is not held during the sleep, when the timer needs it.
  for (int i = 0; i < 300; ++i) {
    {
      std::lock_guard lock(back.mutex);
      if (back.calls_after_close > 0) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Exactly one attempt: a refused call must not be tried again, but kept until the function is
  // finalized.
  ASSERT_EQ(back.calls_after_close, 1) << "the timer never tried to hand the call back";
  // Called here and not left to the destructor, because the rejection it causes is what the next
  // lines check.
  fake.state.teardown();
  ASSERT_EQ(promise->state, napi_value__::Rejected);
  EXPECT_EQ(message_and_code(promise->result).second, "Closing");
}

}  // namespace
