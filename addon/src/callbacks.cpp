/*
 * Answers the synchronous exports. A callback names a collector and respond() does the rest: it
 * runs the collector, passes the core record through types::from_core and builds the JavaScript
 * value from the result. All of it happens on the calling thread, so a slow collector holds up the
 * event loop until it returns. No state is kept between calls.
 */
#include "callbacks.hpp"

#include <unistd.h>

#include <utility>

#include "arguments.hpp"
#include "convert.hpp"
#include "system_info_core/system_info.hpp"
#include "types.hpp"

namespace system_info_node {

namespace {

using system_info_core::SystemInfo;

// Runs a collector, converts its record and returns the value; every failure
// is thrown into JavaScript here, and no C++ exception leaves the callback.
template <class Collect>
napi_value respond(napi_env env, Collect&& collect) {
  // Collecting and converting both sit inside the lambda, so an exception from either becomes a
  // JavaScript error. Capturing by reference works because answer_or_throw calls the lambda before
  // it returns.
  return answer_or_throw(env, [&] {
    auto record = types::from_core(collect());
    return to_js_value(env, record);
  });
}

}  // namespace

napi_value get_host_info_c_callback(napi_env env, napi_callback_info) {
  return respond(env, [] { return SystemInfo::host(); });
}

napi_value get_network_info_c_callback(napi_env env, napi_callback_info) {
  return respond(env, [] { return SystemInfo::network(); });
}

napi_value get_current_network_c_callback(napi_env env, napi_callback_info) {
  return respond(env, [] { return SystemInfo::current_network(); });
}

napi_value get_process_info_c_callback(napi_env env, napi_callback_info info) {
  Expected<uint32_t> pid = first_argument_u32(env, info);
  // A missing or non-number argument is thrown here, before any collector runs. Numbers wrap by
  // ToUint32, so -1 asks for process 4294967295.
  if (!pid.ok()) {
    throw_error(env, pid.error());
    return nullptr;
  }
  return respond(env, [&] { return SystemInfo::process_with_pid(pid.value()); });
}

napi_value get_current_process_info_c_callback(napi_env env, napi_callback_info) {
  const auto pid = static_cast<uint32_t>(getpid());
  return respond(env, [pid] { return SystemInfo::process_with_pid(pid); });
}

napi_value get_cpu_info_c_callback(napi_env env, napi_callback_info) {
  return respond(env, [] { return SystemInfo::cpu(); });
}

napi_value get_memory_info_c_callback(napi_env env, napi_callback_info) {
  return respond(env, [] { return SystemInfo::memory(); });
}

napi_value get_disk_info_c_callback(napi_env env, napi_callback_info) {
  return respond(env, [] { return SystemInfo::disk(); });
}

// Runs no collector and has no record to convert, hence no respond(): the answer is null, or a
// thrown error if null cannot be produced.
napi_value get_gpu_info_c_callback(napi_env env, napi_callback_info) {
  JsResult result = to_js_null(env);
  if (result.ok()) return result.value();
  throw_error(env, result.error());
  return nullptr;
}

}  // namespace system_info_node
