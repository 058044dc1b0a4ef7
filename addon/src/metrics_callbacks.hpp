#pragma once

#include <node_api.h>

namespace system_info_node {

// Sets the non-enumerable `metrics` table on the module's exports:
// `collect(withJson)` returns a promise of an array of Buffers, the host's
// metrics in the text format 0.0.4 and in OpenMetrics 1.0, and with a truthy
// argument a third, the families as JSON (see
// system_info_core/metrics.hpp), read and written as asynchronous work.
napi_value register_metrics_exports(napi_env env, napi_value exports);

}  // namespace system_info_node
