#pragma once

// The promise calls: Node-API asynchronous work whose execute step takes the
// readings on libuv's threadpool and whose complete step converts the record
// on the environment's thread. A measuring window is waited out by the
// process's WindowTimer, never on the threadpool, which the application's
// fs, dns.lookup, crypto and zlib share.

#include <node_api.h>

#include <chrono>
#include <memory>
#include <optional>

#include "addon_error.hpp"

namespace system_info_node {

// The native half of one promise call.
class AsyncReport {
 public:
  using Clock = std::chrono::steady_clock;

  virtual ~AsyncReport() = default;

  // On the threadpool: the next reading; touches no napi_value. A report
  // with a window opens it in its first step and names its end in
  // window_end(); its second step runs once that moment has passed.
  virtual void execute() = 0;
  virtual std::optional<Clock::time_point> window_end() const { return std::nullopt; }

  // On the environment's thread, once execute() left no window open.
  virtual JsResult convert(napi_env env) = 0;
};

// Sets up what the environment's promise calls share; at registration.
napi_status prepare_environment(napi_env env);
// The same for a table registered on its own, unless another table of the
// environment already did it.
napi_status ensure_environment(napi_env env);

// A promise of `report`'s value, or nullptr after throwing when no promise
// can be made. Later failures reject it.
napi_value start_report(napi_env env, std::unique_ptr<AsyncReport> report);

// A promise settled at once: resolved with the value, or rejected with the
// Error that the synchronous call throws.
napi_value settled_promise(napi_env env, JsResult result);

}  // namespace system_info_node
