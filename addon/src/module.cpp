// The entry of hostprobe.node: the nine reports as plain functions, and the
// other tables (the nine as promises, the metrics collection, the container
// report) as hidden properties.

#include "exports.hpp"

extern "C" __attribute__((visibility("default"))) napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  return system_info_node::register_module(env, exports);
}
