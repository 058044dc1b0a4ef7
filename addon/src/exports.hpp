#pragma once

#include <node_api.h>

#include <array>

namespace system_info_node {

struct Export {
  const char* js_name;
  const char* native_name;
  napi_callback callback;          // returns the report
  napi_callback promise_callback;  // returns a promise of it
};

// The nine functions, in definition order; both modules define them from here.
extern const std::array<Export, 9> kExports;

// Defines every export on `exports` with the callback `which` picks. A
// failure is thrown and registration goes on with the next export; the first
// error stays the pending one.
napi_value register_exports(napi_env env, napi_value exports, napi_callback Export::*which = &Export::callback);

}  // namespace system_info_node
