#pragma once

#include <node_api.h>

namespace system_info_node {

// Sets the non-enumerable `metrics` table on the module's exports: `collect()`
// returns a promise of the host's metric families as JSON (see
// system_info_core/metrics.hpp), read as asynchronous work.
napi_value register_metrics_exports(napi_env env, napi_value exports);

}  // namespace system_info_node
