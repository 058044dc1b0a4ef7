#pragma once

#include <node_api.h>

namespace system_info_node {

// Sets the non-enumerable `container` table on the module's exports:
// `getContainerInfo()` returns the calling process's own control group as a
// record, or null where none is found, and `promises.getContainerInfo()` a
// promise of the same, read as asynchronous work. A failure is thrown; the
// first error stays the pending one.
napi_value register_container_exports(napi_env env, napi_value exports);

// The callbacks themselves, for the binding tests.
napi_value get_container_info_c_callback(napi_env env, napi_callback_info info);
napi_value get_container_info_promise_callback(napi_env env, napi_callback_info info);

}  // namespace system_info_node
