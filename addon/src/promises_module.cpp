// The entry of hostprobe_promises.node: the nine reports as promises.

#include "promise_callbacks.hpp"

extern "C" __attribute__((visibility("default"))) napi_value napi_register_module_v1(napi_env env,
                                                                                     napi_value exports) {
  return system_info_node::register_promise_exports(env, exports);
}
