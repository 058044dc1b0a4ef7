/*
 * Serves the container reading in two forms built from the same two steps: read_record() asks the
 * core and touches no Node-API, convert_record() makes the JavaScript value. The synchronous
 * callback runs both on the calling thread. The promise callback gives start_report a
 * ContainerReport, which runs the first on the threadpool and the second on the environment's
 * thread. The environment's promise state has to exist by then, or start_report throws.
 */
#include "container_callbacks.hpp"

#include <optional>
#include <utility>

#include "async_report.hpp"
#include "container_types.hpp"
#include "convert.hpp"
#include "properties.hpp"
#include "system_info_core/system_info.hpp"

namespace system_info_node {

namespace {

using Record = std::optional<types::ContainerInfo>;

Record read_record() {
  auto info = system_info_core::SystemInfo::container();
  if (!info) return std::nullopt;
  return types::from_core(std::move(*info));
}

JsResult convert_record(napi_env env, const Record& record) {
  // An empty record is a result, not a failure: JavaScript gets null.
  if (!record) return to_js_null(env);
  return to_js_value(env, *record);
}

// Keeps the base window_end(), which names no window, so a single execute() leads straight to
// convert(). The record is written on the threadpool and read only after the work has completed,
// so it needs no lock.
class ContainerReport final : public AsyncReport {
 public:
  void execute() override { record_ = read_record(); }
  JsResult convert(napi_env env) override { return convert_record(env, record_); }

 private:
  Record record_;
};

}  // namespace

napi_value get_container_info_c_callback(napi_env env, napi_callback_info) {
  return answer_or_throw(env, [env] { return convert_record(env, read_record()); });
}

napi_value get_container_info_promise_callback(napi_env env, napi_callback_info) {
  return start_report(env, std::make_unique<ContainerReport>());
}

napi_value register_container_exports(napi_env env, napi_value exports) {
  // The promise form needs the environment's promise state.
  napi_status status = ensure_environment(env);
  // Each step runs only while status is still napi_ok, so the first failure skips the rest and is
  // the one thrown. The table is attached to `exports` last, so a half-built one is never visible
  // there.
  napi_value table = nullptr;
  napi_value promises = nullptr;
  if (status == napi_ok) status = napi_create_object(env, &table);
  if (status == napi_ok) status = define_function(env, table, "getContainerInfo", get_container_info_c_callback);
  if (status == napi_ok) status = napi_create_object(env, &promises);
  if (status == napi_ok)
    status = define_function(env, promises, "getContainerInfo", get_container_info_promise_callback);
  if (status == napi_ok) {
    // The initialiser is positional: `promises` fills the value slot, after the name, method,
    // getter and setter slots. With napi_enumerable alone the property is listed but can be
    // neither reassigned nor deleted.
    const napi_property_descriptor inner{"promises", nullptr,  nullptr,         nullptr,
                                         nullptr,    promises, napi_enumerable, nullptr};
    status = napi_define_properties(env, table, 1, &inner);
  }
  if (status == napi_ok) status = define_hidden(env, exports, "container", table);
  if (status != napi_ok) throw_error(env, AddonError(status, "Failed to register the container table"));
  return exports;
}

}  // namespace system_info_node
