#pragma once

#include <node_api.h>

namespace system_info_node {

// One Node-API callback per export, returning a promise of the report the
// synchronous callback of the same name returns; its readings run as
// asynchronous work and its failures reject with the Error that one throws.
napi_value get_host_info_promise_callback(napi_env env, napi_callback_info info);
napi_value get_network_info_promise_callback(napi_env env, napi_callback_info info);
napi_value get_current_network_promise_callback(napi_env env, napi_callback_info info);
napi_value get_process_info_promise_callback(napi_env env, napi_callback_info info);
napi_value get_current_process_info_promise_callback(napi_env env, napi_callback_info info);
napi_value get_cpu_info_promise_callback(napi_env env, napi_callback_info info);
napi_value get_memory_info_promise_callback(napi_env env, napi_callback_info info);
napi_value get_disk_info_promise_callback(napi_env env, napi_callback_info info);
napi_value get_gpu_info_promise_callback(napi_env env, napi_callback_info info);

// The promise table's registration: its environment state, then the nine
// promise functions on `exports` (the table register_module hides on the
// module's exports).
napi_value register_promise_exports(napi_env env, napi_value exports);

}  // namespace system_info_node
