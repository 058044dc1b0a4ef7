#include "metrics_callbacks.hpp"

#include <array>
#include <optional>
#include <string>

#include "async_report.hpp"
#include "convert.hpp"
#include "system_info_core/metrics.hpp"

namespace system_info_node {

namespace {

// Everything is read and written out on the threadpool; this thread only
// copies the buffers: the text format, OpenMetrics, and when asked the
// families as JSON (for registries that format on their own).
class MetricsReport final : public AsyncReport {
 public:
  explicit MetricsReport(bool with_json) : with_json_(with_json) {}

  void execute() override {
    namespace m = system_info_core::metrics;
    const auto families = m::collect_host_metrics();
    outputs_[0] = m::exposition(families, false);
    outputs_[1] = m::exposition(families, true);
    if (with_json_) outputs_[2] = m::families_json(families);
  }

  JsResult convert(napi_env env) override {
    napi_value array;
    const uint32_t count = with_json_ ? 3 : 2;
    napi_status status = napi_create_array_with_length(env, count, &array);
    for (uint32_t i = 0; status == napi_ok && i < count; ++i) {
      napi_value buffer;
      status = napi_create_buffer_copy(env, outputs_[i].size(), outputs_[i].data(), nullptr, &buffer);
      if (status == napi_ok) status = napi_set_element(env, array, i, buffer);
    }
    if (status != napi_ok) return AddonError(status, "Failed to hand over the metrics");
    return array;
  }

 private:
  bool with_json_;
  std::array<std::string, 3> outputs_;
};

// collect(withJson): a truthy first argument adds the JSON families.
napi_value collect_metrics_callback(napi_env env, napi_callback_info info) {
  size_t argc = 1;
  napi_value arg = nullptr;
  bool with_json = false;
  if (napi_get_cb_info(env, info, &argc, &arg, nullptr, nullptr) == napi_ok && argc >= 1) {
    napi_value flag;
    if (napi_coerce_to_bool(env, arg, &flag) == napi_ok) napi_get_value_bool(env, flag, &with_json);
  }
  return start_report(env, std::make_unique<MetricsReport>(with_json));
}

}  // namespace

napi_value register_metrics_exports(napi_env env, napi_value exports) {
  // The asynchronous work needs the environment's promise state; a module
  // that already set it up keeps its own.
  void* data = nullptr;
  napi_status status = napi_get_instance_data(env, &data);
  if (status == napi_ok && data == nullptr) status = prepare_environment(env);
  if (status != napi_ok) {
    throw_error(env, AddonError(status, "Failed to prepare the metrics calls"));
    return exports;
  }
  napi_value table;
  napi_value collect;
  status = napi_create_object(env, &table);
  if (status == napi_ok)
    status = napi_create_function(env, "collect", NAPI_AUTO_LENGTH, collect_metrics_callback, nullptr, &collect);
  if (status == napi_ok) {
    const napi_property_descriptor inner{"collect", nullptr, nullptr, nullptr, nullptr, collect, napi_enumerable, nullptr};
    status = napi_define_properties(env, table, 1, &inner);
  }
  if (status == napi_ok) {
    // Not enumerable: the module's own exports stay the nine reports.
    const napi_property_descriptor outer{"metrics", nullptr, nullptr, nullptr, nullptr, table, napi_default, nullptr};
    status = napi_define_properties(env, exports, 1, &outer);
  }
  if (status != napi_ok) throw_error(env, AddonError(status, "Failed to register the metrics table"));
  return exports;
}

}  // namespace system_info_node
