#include "metrics_callbacks.hpp"

#include <array>
#include <new>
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
// the families as JSON (for registries that format on their own), and when
// asked either format gzipped (for the scrape that started the collection).
class MetricsReport final : public AsyncReport {
 public:
  MetricsReport(bool with_json, uint32_t gzip_mask) : with_json_(with_json), gzip_mask_(gzip_mask) {}

  void execute() override {
    namespace m = system_info_core::metrics;
    const auto families = m::collect_host_metrics();
    auto both = m::expositions(families);
    outputs_[0] = std::move(both.text);
    outputs_[1] = std::move(both.open_metrics);
    if (with_json_) outputs_[2] = m::families_json(families);
    for (std::size_t i = 0; i < 2; ++i)
      if (gzip_mask_ & (1u << i)) outputs_[3 + i] = m::gzip(outputs_[i]);
  }

  // [text, openMetrics, json, gzipped text, gzipped OpenMetrics], with a
  // hole for what was not asked.
  JsResult convert(napi_env env) override {
    napi_value array;
    napi_status status = napi_create_array_with_length(env, outputs_.size(), &array);
    for (uint32_t i = 0; status == napi_ok && i < outputs_.size(); ++i) {
      const bool asked = i < 2 || (i == 2 ? with_json_ : (gzip_mask_ & (1u << (i - 3))) != 0);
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
  uint32_t gzip_mask_;
  std::array<std::string, 5> outputs_;
};

// collect(withJson, gzip): a truthy first argument adds the JSON families;
// the second, a number, asks for the text format gzipped (bit 0) and
// OpenMetrics gzipped (bit 1).
napi_value collect_metrics_callback(napi_env env, napi_callback_info info) {
  size_t argc = 2;
  napi_value args[2] = {nullptr, nullptr};
  bool with_json = false;
  uint32_t gzip_mask = 0;
  if (napi_get_cb_info(env, info, &argc, args, nullptr, nullptr) == napi_ok) {
    napi_value flag;
    if (argc >= 1 && napi_coerce_to_bool(env, args[0], &flag) == napi_ok) napi_get_value_bool(env, flag, &with_json);
    napi_valuetype type;
    if (argc >= 2 && napi_typeof(env, args[1], &type) == napi_ok && type == napi_number &&
        napi_get_value_uint32(env, args[1], &gzip_mask) != napi_ok)
      gzip_mask = 0;
  }
  return start_report(env, std::make_unique<MetricsReport>(with_json, gzip_mask & 3u));
}

// A body compressed on the threadpool with the encoder the collection uses,
// for a scrape that shares a collection made without its format gzipped:
// every scrape's body is compressed one way.
class GzipReport final : public AsyncReport {
 public:
  explicit GzipReport(std::string body) : body_(std::move(body)) {}

  void execute() override {
    zipped_ = system_info_core::metrics::gzip(body_);
    body_ = std::string();
  }

  JsResult convert(napi_env env) override {
    napi_value buffer;
    const napi_status status = hand_over(env, std::move(zipped_), &buffer);
    if (status != napi_ok) return AddonError(status, "Failed to hand over the gzipped metrics");
    return buffer;
  }

 private:
  std::string body_;
  std::string zipped_;
};

// gzip(buffer): a promise of the Buffer's bytes as one gzip member. The bytes
// are copied here, so the Buffer may change or go while the work runs.
napi_value gzip_callback(napi_env env, napi_callback_info info) {
  size_t argc = 1;
  napi_value arg = nullptr;
  bool is_buffer = false;
  void* data = nullptr;
  size_t size = 0;
  if (napi_get_cb_info(env, info, &argc, &arg, nullptr, nullptr) != napi_ok || argc < 1 ||
      napi_is_buffer(env, arg, &is_buffer) != napi_ok || !is_buffer ||
      napi_get_buffer_info(env, arg, &data, &size) != napi_ok)
    return settled_promise(env, AddonError(napi_invalid_arg, "gzip takes a Buffer"));
  std::unique_ptr<AsyncReport> report;
  try {
    report = std::make_unique<GzipReport>(std::string(static_cast<const char*>(data), size));
  } catch (const std::bad_alloc&) {
    return settled_promise(env, AddonError(napi_generic_failure, "Out of memory for the body to gzip"));
  }
  return start_report(env, std::move(report));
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
  napi_value gzip;
  status = napi_create_object(env, &table);
  if (status == napi_ok)
    status = napi_create_function(env, "collect", NAPI_AUTO_LENGTH, collect_metrics_callback, nullptr, &collect);
  if (status == napi_ok) status = napi_create_function(env, "gzip", NAPI_AUTO_LENGTH, gzip_callback, nullptr, &gzip);
  if (status == napi_ok) {
    const napi_property_descriptor inner[] = {
        {"collect", nullptr, nullptr, nullptr, nullptr, collect, napi_enumerable, nullptr},
        {"gzip", nullptr, nullptr, nullptr, nullptr, gzip, napi_enumerable, nullptr},
    };
    status = napi_define_properties(env, table, 2, inner);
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
