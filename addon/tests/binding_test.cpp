/*
 * Drives the addon's error, registration, conversion and callback code against a fake Node-API, so
 * no JavaScript runtime is needed. A test builds a FakeEnv, may arm it to fail the nth call of one
 * named function, runs addon code, and then reads the results straight from the fake's values, its
 * call counts and its pending exception. Arming must come before the addon call, because the fake
 * counts calls from the environment's creation. The nth numbers in the tables therefore fix the
 * order in which the addon makes its calls, and reordering conversions or registrations changes
 * which message a case expects.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "addon_error.hpp"
#include "arguments.hpp"
#include "callbacks.hpp"
#include "conversion_support.hpp"
#include "convert.hpp"
#include "exports.hpp"
#include "fake_napi.hpp"
#include "types.hpp"

namespace {

using namespace system_info_node;

using test_support::keys;

// The message and code of the pending exception.
std::pair<std::string, std::string> pending_error(napi_env env) {
  // A failed EXPECT does not stop the test, so the null check after it is still needed; the empty
  // pair then makes the caller's comparison fail instead of dereferencing null.
  EXPECT_NE(env->pending, nullptr);
  if (!env->pending) return {};
  napi_value message = env->pending->get("message");
  napi_value code = env->pending->get("code");
  // A property that was not set comes back as a null pointer and is read here as empty text.
  return {message ? message->text : "", code ? code->text : ""};
}

// The boot time is 3600 seconds into its day plus one nanosecond less than a millisecond, so a
// conversion that rounded up instead of down would show.
types::HostInfo sample_host() {
  return {"box", "Debian GNU/Linux", "12", "linux", "x86_64", system_info_core::DateTime{{2026, 12, 20}, 3600, 999'999},
          42};
}

// Four addresses give the list enough elements to fail at index 3, and the two rates differ so
// that swapped fields would not look alike.
types::NetworkInfo sample_network() {
  return {"eth0", {{"10.0.0.2", 24}, {"fe80::1", 64}, {"::1", 128}, {"10.0.0.3", 24}}, 1.5, 2.25, "02:00:00:00:00:01"};
}

// The table is indexed by status minus one, so its order has to follow the numeric values 1 to 22:
// status 1 reads expected[0], "InvalidArg", and status 22 reads expected[21].
TEST(StatusCodeText, EveryStatus) {
  const char* expected[] = {"InvalidArg",          "ObjectExpected",
                            "StringExpected",      "NameExpected",
                            "FunctionExpected",    "NumberExpected",
                            "BooleanExpected",     "ArrayExpected",
                            "GenericFailure",      "PendingException",
                            "Cancelled",           "EscapeCalledTwice",
                            "HandleScopeMismatch", "CallbackScopeMismatch",
                            "QueueFull",           "Closing",
                            "BigintExpected",      "DateExpected",
                            "ArrayBufferExpected", "DetachableArraybufferExpected",
                            "WouldDeadlock",       "NoExternalBuffersAllowed"};
  for (int status = 1; status <= 22; ++status) {
    EXPECT_EQ(status_code_text(status), expected[status - 1]) << status;
    EXPECT_EQ(AddonError(status, "").status, status);
  }
  // Values on both sides of the known range, just past it (23) and far from it, must fall back to
  // one word rather than index outside a table.
  for (int status : {-1, -100, 23, 99, 1 << 20}) {
    EXPECT_EQ(status_code_text(status), "Unknown") << status;
    // Whatever the error object stores for an unknown status must still map to "Unknown".
    EXPECT_EQ(status_code_text(AddonError(status, "").status), "Unknown") << status;
  }
}

TEST(ThrowError, ThrowsPlainErrorWithCodeAndMessage) {
  FakeEnv fake;
  throw_error(fake.env(), AddonError(napi_number_expected, "bad pid"));
  // The kind tells a plain Error value from some other thrown value; the texts alone would not.
  EXPECT_EQ(fake.state.pending->kind, napi_value__::Error);
  EXPECT_EQ(pending_error(fake.env()), (std::pair<std::string, std::string>{"bad pid", "NumberExpected"}));
}

TEST(ThrowError, UnknownStatusGetsUnknownCode) {
  FakeEnv fake;
  throw_error(fake.env(), AddonError(57, "odd"));
  EXPECT_EQ(pending_error(fake.env()).second, "Unknown");
}

// A status of napi_pending_exception means JavaScript has already thrown, so throw_error must add
// nothing. The fake has nothing pending here, which makes a stray throw visible.
TEST(ThrowError, PendingExceptionStatusThrowsNothing) {
  FakeEnv fake;
  throw_error(fake.env(), AddonError(napi_pending_exception, "ignored"));
  EXPECT_EQ(fake.state.pending, nullptr);
  EXPECT_EQ(fake.state.count("napi_throw"), 0);
}

// The first exception wins: the comparison is by handle, so an equal copy would fail, and the zero
// count shows that no replacement error was even built.
TEST(ThrowError, RethrowsTheExceptionAlreadyPending) {
  FakeEnv fake;
  napi_value original = fake.state.string("thrown by JavaScript");
  fake.state.pending = original;
  throw_error(fake.env(), AddonError(napi_generic_failure, "new"));
  EXPECT_EQ(fake.state.pending, original);
  EXPECT_EQ(fake.state.count("napi_create_error"), 0);
}

// An error object that cannot be built (each of its three calls failing in
// turn) is still thrown, by the runtime's own throw of the code and reason,
// rather than leaving nothing pending and the call seeming to succeed.
TEST(ThrowError, ThrowsTheTextsWhenTheErrorObjectCannotBeBuilt) {
  for (const char* failing : {"napi_create_string_utf8", "napi_create_error"}) {
    for (int nth : {1, 2}) {
      // The error object is created by a single call, so a second one would never be reached and
      // the injected failure would not happen.
      if (std::string_view(failing) == "napi_create_error" && nth == 2) continue;
      FakeEnv fake;
      fake.state.fail(failing, nth, napi_generic_failure);
      throw_error(fake.env(), AddonError(napi_string_expected, "A string was expected"));
      // An ASSERT, as the next lines dereference the pending value. The fallback is not hit by the
      // injected failure, since the fake's napi_throw_error makes its strings without going
      // through napi_create_string_utf8.
      ASSERT_NE(fake.state.pending, nullptr) << failing << " " << nth;
      EXPECT_EQ(fake.state.pending->get("message")->text, "A string was expected");
      EXPECT_EQ(fake.state.pending->get("code")->text, "StringExpected");
    }
  }
}

TEST(Registration, DefinesNineFunctionsInOrder) {
  FakeEnv fake;
  napi_value exports = fake.state.make(napi_value__::Object);
  // Registration returns the same exports object it was given, also when it fails.
  EXPECT_EQ(register_exports(fake.env(), exports), exports);
  // The fake keeps properties in insertion order, so this comparison checks the order as well as
  // the names.
  EXPECT_EQ(keys(exports), (std::vector<std::string>{"getHostInfo", "getNetworkInfo", "getCurrentNetwork",
                                                     "getProcessInfo", "getCurrentProcessInfo", "getCpuInfo",
                                                     "getMemoryInfo", "getDiskInfo", "getGpuInfo"}));
  for (const auto& [name, fn] : exports->properties) {
    EXPECT_EQ(fn->kind, napi_value__::Function);
    // The function's own name must equal the property it is exported under.
    EXPECT_EQ(fn->text, name);
  }
  EXPECT_EQ(fake.state.pending, nullptr);
}

// One injected registration failure and its expected outcome. A failure to create the function
// names it in snake case, while a failure to set the property names the export in camel case.
struct RegistrationFailure {
  const char* function;
  int nth;
  std::string message;
  std::size_t defined;  // exports defined before the failure
};

// Once the first failure is pending, the fake refuses further property sets, as node does, but
// still creates functions. Failing the third napi_create_function therefore leaves two exports
// defined, while all nine creations are still counted. The message checked is the first failure's,
// which later refusals must not replace.
TEST(Registration, FailureIsThrownAndLaterExportsStayUndefined) {
  const RegistrationFailure cases[] = {
      {"napi_create_function", 1, "Failed to register function `get_host_info`", 0},
      {"napi_create_function", 3, "Failed to register function `get_current_network`", 2},
      {"napi_create_function", 9, "Failed to register function `get_gpu_info`", 8},
      {"napi_set_named_property", 1, "Failed to register export `getHostInfo`", 0},
      {"napi_set_named_property", 5, "Failed to register export `getCurrentProcessInfo`", 4},
  };
  for (const auto& c : cases) {
    FakeEnv fake;
    fake.state.fail(c.function, c.nth, napi_generic_failure);
    napi_value exports = fake.state.make(napi_value__::Object);
    EXPECT_EQ(register_exports(fake.env(), exports), exports);
    EXPECT_EQ(pending_error(fake.env()), (std::pair<std::string, std::string>{c.message, "GenericFailure"}))
        << c.function << " " << c.nth;
    EXPECT_EQ(exports->properties.size(), c.defined) << c.message;
    // Registration went on with every later export.
    EXPECT_EQ(fake.state.count("napi_create_function"), 9) << c.message;
  }
}

// One injected conversion failure: the call to fail, which occurrence of it, and the reason the
// result must carry.
struct ConversionFailure {
  const char* function;
  int nth;
  std::string reason;
};

// The occurrence numbers follow from a value being converted before its key. For the host, string
// 1 is the value of `hostName`, string 2 its key, string 3 the value of `osName` and string 4 its
// key. For the network, property 1 is the interface's, the four addresses set two each (2 to 9),
// and property 10 is `ipInfo`; property 3 is thus the first `netmask`.
TEST(Conversion, EachFailingStepReportsItsReason) {
  const ConversionFailure host_cases[] = {
      {"napi_create_object", 1, "Failed to create napi Object"},
      {"napi_create_string_utf8", 1, "Failed to convert text (std::string) into a napi string"},
      {"napi_create_string_utf8", 2, "Failed to create property key with `hostName`"},
      {"napi_set_property", 1, "Failed to set property with field `hostName`"},
      {"napi_create_string_utf8", 4, "Failed to create property key with `osName`"},
      {"napi_set_property", 7, "Failed to set property with field `uptime`"},
      {"napi_create_date", 1, "Failed to convert date-time (DateTime) into a napi Date"},
      {"napi_create_uint32", 1, "Failed to convert u32 (uint32_t) into a napi number"},
  };
  for (const auto& c : host_cases) {
    FakeEnv fake;
    // The injected status is unrelated to the failing call, so finding it in the result shows that
    // the status is passed on and not made up.
    fake.state.fail(c.function, c.nth, napi_string_expected);
    JsResult r = to_js_value(fake.env(), sample_host());
    // Stops before the error is read, as a successful result has none.
    ASSERT_FALSE(r.ok()) << c.reason;
    EXPECT_EQ(r.error().reason, c.reason);
    EXPECT_EQ(r.error().status, napi_string_expected);
  }
  const ConversionFailure network_cases[] = {
      {"napi_create_array_with_length", 1, "Failed to create napi Array"},
      {"napi_set_element", 4, "Failed to set element with index `3`"},
      {"napi_create_uint32", 1, "Failed to convert u8 (uint8_t) into a napi number"},
      {"napi_create_double", 2, "Failed to convert f64 (double) into a napi number"},
      {"napi_set_property", 3, "Failed to set property with field `netmask`"},
      {"napi_set_property", 10, "Failed to set property with field `ipInfo`"},
  };
  for (const auto& c : network_cases) {
    FakeEnv fake;
    fake.state.fail(c.function, c.nth, napi_invalid_arg);
    JsResult r = to_js_value(fake.env(), sample_network());
    ASSERT_FALSE(r.ok()) << c.reason;
    EXPECT_EQ(r.error().reason, c.reason);
  }
}

// Fixes the lower bound for the records here: a conversion making five calls or fewer has lost
// fields.
void fail_every_call(const auto& record) { test_support::fail_every_call(record, 5); }

TEST(Conversion, EveryCallOfEveryRecordCanFail) {
  fail_every_call(sample_host());
  fail_every_call(sample_network());
  // A list at the top level, so that failures inside the second element are covered too.
  fail_every_call(std::vector<types::NetworkInfo>{sample_network(), sample_network()});
  fail_every_call(types::CpuInfo{"cpu", 4, 8, 3.5, 12.0});
  fail_every_call(types::MemoryInfo{100, 50.0, 50, 50, 10, 5, 5, 50.0});
  fail_every_call(types::DiskInfo{1, 2, 3, 4.0, 5.0, 6.0, {{"/dev/sda1", "/", 1, 2, 3, 4.0}}});
  // Both optional figures are given, so that their conversions are among the calls made to fail.
  fail_every_call(types::ProcessInfo{1, "init", 2, 3, 0.0, 1.5, 2.5});
}

TEST(Conversion, RecordLayoutAndValues) {
  FakeEnv fake;
  JsResult r = to_js_value(fake.env(), sample_host());
  ASSERT_TRUE(r.ok());
  napi_value host = r.value();
  EXPECT_EQ(keys(host),
            (std::vector<std::string>{"hostName", "osName", "osVersion", "osType", "arch", "bootTime", "uptime"}));
  napi_value boot = host->get("bootTime");
  EXPECT_EQ(boot->kind, napi_value__::Date);
  // 2026-12-20T01:00:00Z; the 999,999 ns are rounded down to whole milliseconds.
  EXPECT_EQ(boot->number, 1797728400000.0);
  // Small integers are held exactly as doubles, so comparing them for equality is sound.
  EXPECT_EQ(host->get("uptime")->number, 42);
}

// An absent optional leaves its key out altogether instead of setting it to null or undefined. A
// plain zero, such as the start time here, is a value and keeps its key. The memory record shows
// both ends: eight keys with its optionals given, four with them empty.
TEST(Conversion, AbsentOptionalDefinesNoProperty) {
  FakeEnv fake;
  JsResult r = to_js_value(fake.env(), types::ProcessInfo{7, "Unknown", 0, 5, std::nullopt, std::nullopt, 0.0});
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(keys(r.value()), (std::vector<std::string>{"pid", "name", "startTime", "runTime", "usedMemory"}));
  JsResult present = to_js_value(fake.env(), types::MemoryInfo{1, 2.0, 3, 4, 5, 6, 7, 8.0});
  EXPECT_EQ(keys(present.value()).size(), 8u);
  JsResult absent = to_js_value(fake.env(), types::MemoryInfo{1, 2.0, 3, 4, {}, {}, {}, {}});
  EXPECT_EQ(keys(absent.value()), (std::vector<std::string>{"total", "usage", "used", "free"}));
}

TEST(Conversion, EmptyListIsAnEmptyArrayAndTextKeepsEveryByte) {
  FakeEnv fake;
  JsResult r = to_js_value(fake.env(), types::DiskInfo{});
  ASSERT_TRUE(r.ok());
  napi_value disks = r.value()->get("disks");
  EXPECT_EQ(disks->kind, napi_value__::Array);
  EXPECT_TRUE(disks->elements.empty());
  // The length is passed explicitly because the text holds a zero byte: a, zero, b and the two
  // bytes of one UTF-8 character make 5. A conversion relying on the terminator would stop after
  // the first byte.
  JsResult text = to_js_value(fake.env(), std::string("a\0b\xC3\xA9", 5));
  EXPECT_EQ(text.value()->text, std::string("a\0b\xC3\xA9", 5));
}

// Success gives a JavaScript null, a real value, whereas a failure gives a null pointer together
// with a pending exception. The two must not be confused.
TEST(GpuInfo, NullOrItsConversionError) {
  FakeEnv fake;
  napi_callback_info__ info;
  napi_value v = get_gpu_info_c_callback(fake.env(), &info);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->kind, napi_value__::Null);
  FakeEnv failing;
  failing.state.fail("napi_get_null", 1, napi_generic_failure);
  EXPECT_EQ(get_gpu_info_c_callback(failing.env(), &info), nullptr);
  EXPECT_EQ(pending_error(failing.env()),
            (std::pair<std::string, std::string>{"Failed to convert optional value (std::nullopt) into napi null",
                                                 "GenericFailure"}));
}

// Arrays are reported as "Object" because typeof does not tell them apart, and a BigInt is
// reported as "Unknown" although the fake's typeof has a type for it.
TEST(ProcessArgument, NonNumbersFailWithTheirTypeWord) {
  const std::pair<napi_value__::Kind, const char*> cases[] = {
      {napi_value__::Undefined, "Undefined"}, {napi_value__::Null, "Null"},
      {napi_value__::Boolean, "Boolean"},     {napi_value__::String, "String"},
      {napi_value__::Symbol, "Symbol"},       {napi_value__::Object, "Object"},
      {napi_value__::Array, "Object"},        {napi_value__::Function, "Function"},
      {napi_value__::External, "External"},   {napi_value__::BigInt, "Unknown"},
  };
  // A runtime whose conversion coerces (Deno's) gets the same error: the
  // conversion is never asked for a value that is not a number.
  for (bool coercing : {false, true}) {
    for (const auto& [kind, word] : cases) {
      FakeEnv fake;
      fake.state.coercing_uint32 = coercing;
      napi_callback_info__ info{{fake.state.make(kind)}};
      EXPECT_EQ(get_process_info_c_callback(fake.env(), &info), nullptr) << word << " coercing " << coercing;
      auto [message, code] = pending_error(fake.env());
      EXPECT_EQ(code, "NumberExpected") << word;
      EXPECT_EQ(message,
                std::string("Failed to convert argument: expected an unsigned 32-bit integer (u32), received ") + word);
      // The type is checked first. With a coercing runtime, asking for the conversion would turn
      // the wrong argument into pid 0 and succeed.
      EXPECT_EQ(fake.state.count("napi_get_value_uint32"), 0) << word;
    }
  }
}

TEST(ProcessArgument, NumbersConvertWhateverTheRuntimeDoesWithOtherTypes) {
  for (bool coercing : {false, true}) {
    FakeEnv fake;
    fake.state.coercing_uint32 = coercing;
    napi_callback_info__ info{{fake.state.number(7)}};
    napi_value v = get_process_info_c_callback(fake.env(), &info);
    ASSERT_NE(v, nullptr);
    // Only the echoed pid is compared; the other fields depend on the machine running the test.
    EXPECT_EQ(v->get("pid")->number, 7);
  }
  // A number the runtime fails to convert keeps the runtime's status.
  FakeEnv fake;
  // The word in the message is "Number", since the type check passed, while the code comes from
  // the failed conversion and not from a fixed NumberExpected.
  fake.state.fail("napi_get_value_uint32", 1, napi_generic_failure);
  napi_callback_info__ info{{fake.state.number(7)}};
  EXPECT_EQ(get_process_info_c_callback(fake.env(), &info), nullptr);
  EXPECT_EQ(
      pending_error(fake.env()),
      (std::pair<std::string, std::string>{
          "Failed to convert argument: expected an unsigned 32-bit integer (u32), received Number", "GenericFailure"}));
}

// With no arguments the fake fills the requested slot with Undefined, so a missing argument takes
// the same path as an explicit undefined.
TEST(ProcessArgument, MissingArgumentIsUndefined) {
  FakeEnv fake;
  napi_callback_info__ info;
  EXPECT_FALSE(first_argument_u32(fake.env(), &info).ok());
  EXPECT_NE(first_argument_u32(fake.env(), &info).error().reason.find("Undefined"), std::string::npos);
}

TEST(ProcessArgument, CallInfoAndTypeofFailures) {
  {
    FakeEnv fake;
    fake.state.fail("napi_get_cb_info", 1, napi_invalid_arg);
    napi_callback_info__ info;
    EXPECT_EQ(get_process_info_c_callback(fake.env(), &info), nullptr);
    EXPECT_EQ(pending_error(fake.env()),
              (std::pair<std::string, std::string>{"Failed to initialize napi function call.", "InvalidArg"}));
  }
  {
    FakeEnv fake;
    fake.state.fail("napi_typeof", 1, napi_generic_failure);
    // A string would normally end in NumberExpected, so GenericFailure shows that the typeof
    // failure itself was reported. Its reason is empty.
    napi_callback_info__ info{{fake.state.string("42")}};
    EXPECT_EQ(get_process_info_c_callback(fake.env(), &info), nullptr);
    EXPECT_EQ(pending_error(fake.env()), (std::pair<std::string, std::string>{"", "GenericFailure"}));
  }
}

// Zero is a valid pid argument and must not be taken for a missing one. The counts of one show
// that the second argument is not inspected.
TEST(ProcessArgument, OnlyTheFirstArgumentIsRead) {
  FakeEnv fake;
  napi_callback_info__ info{{fake.state.number(0), fake.state.string("ignored")}};
  napi_value v = get_process_info_c_callback(fake.env(), &info);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->get("pid")->number, 0);
  EXPECT_EQ(fake.state.count("napi_typeof"), 1);
  EXPECT_EQ(fake.state.count("napi_get_value_uint32"), 1);
}

// The conversion fails as if JavaScript had thrown during it. The callback still returns a null
// pointer but leaves the throwing to the exception that status stands for.
TEST(Callbacks, PendingExceptionFailureThrowsNothingNew) {
  FakeEnv fake;
  fake.state.fail("napi_create_object", 1, napi_pending_exception);
  napi_callback_info__ info;
  EXPECT_EQ(get_host_info_c_callback(fake.env(), &info), nullptr);
  EXPECT_EQ(fake.state.pending, nullptr);
  EXPECT_EQ(fake.state.count("napi_throw"), 0);
}

// These callbacks take no arguments, so the two extra ones passed must neither be read nor cause
// an error.
TEST(Callbacks, EveryCallbackReturnsAValue) {
  const napi_callback callbacks[] = {
      get_host_info_c_callback,   get_network_info_c_callback, get_current_process_info_c_callback,
      get_memory_info_c_callback, get_disk_info_c_callback,    get_gpu_info_c_callback};
  for (napi_callback cb : callbacks) {
    FakeEnv fake;
    napi_callback_info__ info{{fake.state.number(1), fake.state.string("x")}};
    EXPECT_NE(cb(fake.env(), &info), nullptr);
    EXPECT_EQ(fake.state.pending, nullptr);
    EXPECT_EQ(fake.state.count("napi_get_cb_info"), 0);  // arguments are never read
  }
}

}  // namespace
