#pragma once

#include <node_api.h>

namespace system_info_node {

// Sets the non-enumerable `metrics` table on the module's exports:
// `collect(withJson, gzipMask, config)` returns a promise of an array of
// Buffers (the text format 0.0.4, OpenMetrics 1.0, when asked the families
// as JSON and either format gzipped, and the collectors' outcomes; see
// system_info_core/metrics.hpp), read and written as asynchronous work with
// the paths, collectors and options `config` names; `collectors()` and
// `options()` return the collector table ([[name, enabledByDefault], ...])
// and the option table ([[flag, default], ...]).
napi_value register_metrics_exports(napi_env env, napi_value exports);

}  // namespace system_info_node
