/*
 * Turns each report into a promise by wrapping its reading in an AsyncReport and handing that to
 * start_report. Reports read in one go run through CollectorReport; the CPU and current-network
 * ones need two readings and run through WindowReport. In both, execute() fills record_ without
 * touching Node-API and convert() builds the JavaScript value from it, so convert() may only
 * follow an execute() that succeeded. A bad pid argument and the GPU report take neither path and
 * go straight to settled_promise.
 */
#include "promise_callbacks.hpp"

#include <unistd.h>

#include <optional>
#include <utility>

#include "arguments.hpp"
#include "async_report.hpp"
#include "convert.hpp"
#include "exports.hpp"
#include "system_info_core/system_info.hpp"
#include "types.hpp"

namespace system_info_node {

namespace {

using system_info_core::SystemInfo;

template <class Collect>
class CollectorReport final : public AsyncReport {
 public:
  explicit CollectorReport(Collect collect) : collect_(std::move(collect)) {}

  void execute() override { record_.emplace(types::from_core(collect_())); }
  JsResult convert(napi_env env) override { return to_js_value(env, *record_); }

 private:
  Collect collect_;
  // Empty until execute() succeeds. Its type is whatever from_core makes of the collector's
  // result, so a new collector needs a matching from_core overload.
  std::optional<decltype(types::from_core(std::declval<Collect&>()()))> record_;
};

// The first step takes the first reading and opens the window; the second,
// after it, takes the second reading and derives the record.
template <class Window>
class WindowReport final : public AsyncReport {
 public:
  void execute() override {
    if (!window_) {
      window_.emplace();
      // Counted from after the first reading, so a second step that waits for this moment measures
      // over no less than Window::length.
      end_ = Clock::now() + Window::length;
      return;
    }
    // Cleared before finish(), so that window_end() names no further wait even when finish()
    // throws.
    end_.reset();
    record_.emplace(types::from_core(window_->finish()));
    window_.reset();
  }
  std::optional<Clock::time_point> window_end() const override { return end_; }
  JsResult convert(napi_env env) override { return to_js_value(env, *record_); }

 private:
  std::optional<Window> window_;
  std::optional<Clock::time_point> end_;
  std::optional<decltype(types::from_core(std::declval<Window&>().finish()))> record_;
};

template <class Collect>
napi_value collect_later(napi_env env, Collect collect) {
  return start_report(env, std::make_unique<CollectorReport<Collect>>(std::move(collect)));
}

}  // namespace

napi_value get_host_info_promise_callback(napi_env env, napi_callback_info) {
  return collect_later(env, [] { return SystemInfo::host(); });
}

napi_value get_network_info_promise_callback(napi_env env, napi_callback_info) {
  return collect_later(env, [] { return SystemInfo::network(); });
}

napi_value get_current_network_promise_callback(napi_env env, napi_callback_info) {
  return start_report(env, std::make_unique<WindowReport<system_info_core::NetworkWindow>>());
}

napi_value get_process_info_promise_callback(napi_env env, napi_callback_info info) {
  // Read here because env and info are valid only during the callback; the queued work gets its
  // own copy of the number.
  Expected<uint32_t> pid = first_argument_u32(env, info);
  if (!pid.ok()) return settled_promise(env, std::move(pid.error()));
  return collect_later(env, [pid = pid.value()] { return SystemInfo::process_with_pid(pid); });
}

napi_value get_current_process_info_promise_callback(napi_env env, napi_callback_info) {
  const auto pid = static_cast<uint32_t>(getpid());
  return collect_later(env, [pid] { return SystemInfo::process_with_pid(pid); });
}

napi_value get_cpu_info_promise_callback(napi_env env, napi_callback_info) {
  return start_report(env, std::make_unique<WindowReport<system_info_core::CpuWindow>>());
}

napi_value get_memory_info_promise_callback(napi_env env, napi_callback_info) {
  return collect_later(env, [] { return SystemInfo::memory(); });
}

napi_value get_disk_info_promise_callback(napi_env env, napi_callback_info) {
  return collect_later(env, [] { return SystemInfo::disk(); });
}

// Reads nothing, so there is no work to queue.
napi_value get_gpu_info_promise_callback(napi_env env, napi_callback_info) {
  return settled_promise(env, to_js_null(env));
}

napi_value register_promise_exports(napi_env env, napi_value exports) {
  // Comes before any function is defined: on failure the exception is thrown and the table goes
  // back without a single promise function.
  if (napi_status status = prepare_environment(env); status != napi_ok) {
    throw_error(env, AddonError(status, "Failed to prepare the promise calls"));
    return exports;
  }
  return register_exports(env, exports, &Export::promise_callback);
}

}  // namespace system_info_node
