#pragma once

#include <node_api.h>

#include <array>

namespace system_info_node {

struct Export {
  const char* js_name;
  const char* native_name;
  napi_callback callback;
};

// The nine functions, in definition order.
extern const std::array<Export, 9> kExports;

// Defines every export on `exports`. A failure is thrown and registration
// goes on with the next export; the first error stays the pending one.
napi_value register_exports(napi_env env, napi_value exports);

}  // namespace system_info_node
