/*
 * Builds the addon's exports object from one table of names and callbacks. The synchronous
 * functions go straight onto it, while their promise-returning twins go onto a separate object
 * that is then attached as a hidden property, followed by the metrics and container tables. Errors
 * surface as JavaScript exceptions rather than return values, so the exports object is handed back
 * either way.
 */
#include "exports.hpp"

#include <string>

#include "addon_error.hpp"
#include "callbacks.hpp"
#include "container_callbacks.hpp"
#include "metrics_callbacks.hpp"
#include "promise_callbacks.hpp"
#include "properties.hpp"

namespace system_info_node {

// Both callbacks in a row have the same type, so swapping them compiles and would put the promise
// version on the plain exports.
const std::array<Export, 9> kExports = {{
    {"getHostInfo", "get_host_info", get_host_info_c_callback, get_host_info_promise_callback},
    {"getNetworkInfo", "get_network_info", get_network_info_c_callback, get_network_info_promise_callback},
    {"getCurrentNetwork", "get_current_network", get_current_network_c_callback, get_current_network_promise_callback},
    {"getProcessInfo", "get_process_info", get_process_info_c_callback, get_process_info_promise_callback},
    {"getCurrentProcessInfo", "get_current_process_info", get_current_process_info_c_callback,
     get_current_process_info_promise_callback},
    {"getCpuInfo", "get_cpu_info", get_cpu_info_c_callback, get_cpu_info_promise_callback},
    {"getMemoryInfo", "get_memory_info", get_memory_info_c_callback, get_memory_info_promise_callback},
    {"getDiskInfo", "get_disk_info", get_disk_info_c_callback, get_disk_info_promise_callback},
    {"getGpuInfo", "get_gpu_info", get_gpu_info_c_callback, get_gpu_info_promise_callback},
}};

napi_value register_exports(napi_env env, napi_value exports, napi_callback Export::*which) {
  for (const Export& e : kExports) {
    napi_value function;
    napi_status status = napi_create_function(env, e.js_name, NAPI_AUTO_LENGTH, e.*which, nullptr, &function);
    if (status != napi_ok) {
      throw_error(env, AddonError(status, std::string("Failed to register function `") + e.native_name + "`"));
      // `function` is unset when creation fails, so it must not reach the property call below.
      continue;
    }
    // A plain set leaves the property writable and enumerable, unlike those made by define_hidden.
    status = napi_set_named_property(env, exports, e.js_name, function);
    if (status != napi_ok)
      throw_error(env, AddonError(status, std::string("Failed to register export `") + e.js_name + "`"));
  }
  return exports;
}

namespace {

// Defines `table` on `exports` as a hidden, read-only property.
void define_table(napi_env env, napi_value exports, const char* name, napi_value table) {
  if (napi_status status = define_hidden(env, exports, name, table); status != napi_ok)
    throw_error(env, AddonError(status, std::string("Failed to register the table `") + name + "`"));
}

}  // namespace

napi_value register_module(napi_env env, napi_value exports) {
  register_exports(env, exports);

  napi_value promises;
  if (napi_status status = napi_create_object(env, &promises); status != napi_ok) {
    throw_error(env, AddonError(status, "Failed to register the table `promises`"));
    // Stopping here also skips the metrics and container tables.
    return exports;
  }
  register_promise_exports(env, promises);
  define_table(env, exports, "promises", promises);
  register_metrics_exports(env, exports);
  return register_container_exports(env, exports);
}

}  // namespace system_info_node
