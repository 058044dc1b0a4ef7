#pragma once

// The properties the module's tables are made of.

#include <node_api.h>

namespace system_info_node {

// A function `name` on `object`, enumerable as the reports are.
napi_status define_function(napi_env env, napi_value object, const char* name, napi_callback callback);
// `value` on `object` as a read-only property that is not enumerable: the
// module's own exports stay the nine reports.
napi_status define_hidden(napi_env env, napi_value object, const char* name, napi_value value);

}  // namespace system_info_node
