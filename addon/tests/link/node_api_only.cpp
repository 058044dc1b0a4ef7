// Leaves only Node-API functions (from both headers) undefined, and uses the
// C library and libstdc++: the module link must succeed.
#include <node_api.h>

#include <cstdlib>
#include <string>

static napi_value Init(napi_env env, napi_value exports) {
  std::string name = std::getenv("HOME") ? "home" : "none";
  uv_loop_s* loop = nullptr;
  napi_get_uv_event_loop(env, &loop);
  napi_value value;
  napi_create_object(env, &value);
  napi_set_named_property(env, exports, name.c_str(), value);
  return loop ? exports : value;
}

NAPI_MODULE(NODE_GYP_MODULE_NAME, Init)
