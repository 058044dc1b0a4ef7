#include "metrics_callbacks.hpp"

#include <array>
#include <optional>
#include <string>

#include "async_report.hpp"
#include "convert.hpp"
#include "system_info_core/metrics.hpp"

namespace system_info_node {

namespace {

// The string itself becomes the Buffer's memory, freed when the Buffer is
// collected: no copy, and no allocation of fresh pages on this thread, of
// some 70 KB a scrape. A runtime that allows no external memory (its V8
// sandbox) gets a copy.
napi_status hand_over(napi_env env, std::string&& text, napi_value* result) {
  auto held = std::make_unique<std::string>(std::move(text));
  char* data = held->data();
  const std::size_t size = held->size();
  const napi_status status = napi_create_external_buffer(
      env, size, data, [](napi_env, void*, void* hint) { delete static_cast<std::string*>(hint); }, held.get(), result);
  if (status == napi_ok) {
    held.release();
    return status;
  }
  // Only that refusal comes before the runtime takes the memory over; after
  // any other failure it may have run the finalizer already.
  if (status != napi_no_external_buffers_allowed) {
    held.release();
    return status;
  }
  return napi_create_buffer_copy(env, size, data, nullptr, result);
}

// Everything is read, written out and compressed on the threadpool; this
// thread only hands over the buffers: the text format, OpenMetrics, when asked
// the families as JSON or in columns (for registries that format on their
// own), and when asked either format gzipped (for the scrape that started the
// collection).
class MetricsReport final : public AsyncReport {
 public:
  MetricsReport(bool with_json, bool with_columns, uint32_t gzip_mask)
      : with_json_(with_json), with_columns_(with_columns), gzip_mask_(gzip_mask) {}

  void execute() override {
    namespace m = system_info_core::metrics;
    const auto families = m::collect_host_metrics();
    if (with_columns_) {
      outputs_[5] = m::families_columns(families);
      return;
    }
    auto both = m::expositions(families);
    outputs_[0] = std::move(both.text);
    outputs_[1] = std::move(both.open_metrics);
    if (with_json_) outputs_[2] = m::families_json(families);
    for (std::size_t i = 0; i < 2; ++i)
      if (gzip_mask_ & (1u << i)) outputs_[3 + i] = m::gzip(outputs_[i]);
  }

  // [text, openMetrics, json, gzipped text, gzipped OpenMetrics, columns],
  // with a hole for what was not asked.
  JsResult convert(napi_env env) override {
    napi_value array;
    napi_status status = napi_create_array_with_length(env, outputs_.size(), &array);
    for (uint32_t i = 0; status == napi_ok && i < outputs_.size(); ++i) {
      const bool asked = i < 2 ? !with_columns_
                               : i == 2 ? with_json_ : i == 5 ? with_columns_ : (gzip_mask_ & (1u << (i - 3))) != 0;
      if (!asked) continue;
      napi_value buffer;
      status = hand_over(env, std::move(outputs_[i]), &buffer);
      if (status == napi_ok) status = napi_set_element(env, array, i, buffer);
    }
    if (status != napi_ok) return AddonError(status, "Failed to hand over the metrics");
    return array;
  }

 private:
  bool with_json_;
  bool with_columns_;
  uint32_t gzip_mask_;
  std::array<std::string, 6> outputs_;
};

// collect(withJson, gzip): a truthy first argument adds the JSON families;
// the number 2 asks for the columns alone (a registry formats them itself);
// the second, a number, asks for the text format gzipped (bit 0) and
// OpenMetrics gzipped (bit 1).
napi_value collect_metrics_callback(napi_env env, napi_callback_info info) {
  size_t argc = 2;
  napi_value args[2] = {nullptr, nullptr};
  bool with_json = false;
  bool with_columns = false;
  uint32_t gzip_mask = 0;
  if (napi_get_cb_info(env, info, &argc, args, nullptr, nullptr) == napi_ok) {
    napi_value flag;
    napi_valuetype type;
    uint32_t kind = 0;
    if (argc >= 1 && napi_typeof(env, args[0], &type) == napi_ok && type == napi_number &&
        napi_get_value_uint32(env, args[0], &kind) == napi_ok && kind == 2)
      with_columns = true;
    else if (argc >= 1 && napi_coerce_to_bool(env, args[0], &flag) == napi_ok)
      napi_get_value_bool(env, flag, &with_json);
    if (argc >= 2 && napi_typeof(env, args[1], &type) == napi_ok && type == napi_number &&
        napi_get_value_uint32(env, args[1], &gzip_mask) != napi_ok)
      gzip_mask = 0;
  }
  return start_report(env, std::make_unique<MetricsReport>(with_json, with_columns, with_columns ? 0u : gzip_mask & 3u));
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
