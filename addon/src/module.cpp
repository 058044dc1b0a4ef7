// The entry of hostprobe.node: the nine reports as plain functions.

#include "exports.hpp"
#include "metrics_callbacks.hpp"

extern "C" __attribute__((visibility("default"))) napi_value napi_register_module_v1(napi_env env,
                                                                                     napi_value exports) {
  return system_info_node::register_metrics_exports(env, system_info_node::register_exports(env, exports));
}
