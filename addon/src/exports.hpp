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

// The nine functions, in definition order; both tables define them from here.
extern const std::array<Export, 9> kExports;

// Defines every export on `exports` with the callback `which` picks. A
// failure is thrown and registration goes on with the next export; the first
// error stays the pending one.
napi_value register_exports(napi_env env, napi_value exports, napi_callback Export::*which = &Export::callback);

// The module's registration: the nine synchronous functions as the
// enumerable exports, and the internal tables as non-enumerable properties
// (`promises`: the nine promise-returning functions; `metrics`; `container`),
// so that the exports list only the nine while the other entry points still
// find their tables. A failure is
// thrown; the first error stays the pending one.
napi_value register_module(napi_env env, napi_value exports);

}  // namespace system_info_node
