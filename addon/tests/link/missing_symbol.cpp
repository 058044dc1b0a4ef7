// Calls a function nobody defines: the module link must stop here rather
// than leave it for the loader to find missing on a user's machine.
#include <node_api.h>

extern "C" int hostprobe_function_nobody_defines();

static napi_value Init(napi_env env, napi_value exports) {
  napi_value value;
  napi_create_int32(env, hostprobe_function_nobody_defines(), &value);
  return value ? value : exports;
}

NAPI_MODULE(NODE_GYP_MODULE_NAME, Init)
