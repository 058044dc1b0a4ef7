#pragma once

#include <node_api.h>

namespace system_info_node {

// One Node-API callback per export. Each runs one collector on the calling
// thread and returns a fresh value, or throws and returns nullptr.
napi_value get_host_info_c_callback(napi_env env, napi_callback_info info);
napi_value get_network_info_c_callback(napi_env env, napi_callback_info info);
napi_value get_current_network_c_callback(napi_env env, napi_callback_info info);
napi_value get_process_info_c_callback(napi_env env, napi_callback_info info);
napi_value get_current_process_info_c_callback(napi_env env, napi_callback_info info);
napi_value get_cpu_info_c_callback(napi_env env, napi_callback_info info);
napi_value get_memory_info_c_callback(napi_env env, napi_callback_info info);
napi_value get_disk_info_c_callback(napi_env env, napi_callback_info info);
napi_value get_gpu_info_c_callback(napi_env env, napi_callback_info info);

}  // namespace system_info_node
