#include "metrics_callbacks.hpp"

#include <array>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "async_report.hpp"
#include "convert.hpp"
#include "properties.hpp"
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
    static_cast<void>(held.release());  // the finalizer owns it now
    return status;
  }
  // Only that refusal comes before the runtime takes the memory over; after
  // any other failure it may have run the finalizer already.
  if (status != napi_no_external_buffers_allowed) {
    static_cast<void>(held.release());  // the finalizer may have freed it
    return status;
  }
  return napi_create_buffer_copy(env, size, data, nullptr, result);
}

// Everything is read, written out and compressed on the threadpool; this
// thread only hands over the buffers: the text format, OpenMetrics, when asked
// the families as JSON or in columns (for registries that format on their
// own), when asked either format gzipped (for the scrape that started the
// collection), and the collectors' outcomes.
class MetricsReport final : public AsyncReport {
 public:
  MetricsReport(bool with_json, bool with_columns, bool with_text, uint32_t gzip_mask,
                system_info_core::metrics::CollectConfig config)
      : with_json_(with_json),
        with_columns_(with_columns),
        with_text_(with_text),
        gzip_mask_(gzip_mask),
        config_(std::move(config)) {}

  void execute() override {
    namespace m = system_info_core::metrics;
    auto collection = m::collect_host_metrics(config_);
    outputs_[5] = m::outcomes_json(collection.outcomes);
    if (with_columns_) {
      outputs_[6] = m::families_columns(collection.families);
      return;
    }
    if (!with_text_) {
      outputs_[2] = m::families_json(collection.families);
      return;
    }
    auto both = m::expositions(collection.families);
    outputs_[0] = std::move(both.text);
    outputs_[1] = std::move(both.open_metrics);
    if (with_json_) outputs_[2] = m::families_json(collection.families);
    for (std::size_t i = 0; i < 2; ++i)
      if (gzip_mask_ & (1u << i)) outputs_[3 + i] = m::gzip(outputs_[i]);
  }

  // [text, openMetrics, json, gzipped text, gzipped OpenMetrics, outcomes,
  // columns], with a hole for what was not asked.
  JsResult convert(napi_env env) override {
    napi_value array;
    napi_status status = napi_create_array_with_length(env, outputs_.size(), &array);
    for (uint32_t i = 0; status == napi_ok && i < outputs_.size(); ++i) {
      const bool asked = i == 5 || (i < 2    ? with_text_
                                    : i == 2 ? with_json_
                                    : i == 6 ? with_columns_
                                             : (gzip_mask_ & (1u << (i - 3))) != 0);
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
  bool with_text_;
  uint32_t gzip_mask_;
  system_info_core::metrics::CollectConfig config_;
  std::array<std::string, 7> outputs_;
};

// A string property's UTF-8 bytes; none when the property is undefined.
// False when it is there but not a string, or a call fails.
bool string_property(napi_env env, napi_value object, const char* key, std::optional<std::string>& out) {
  napi_value value;
  napi_valuetype type;
  if (napi_get_named_property(env, object, key, &value) != napi_ok || napi_typeof(env, value, &type) != napi_ok)
    return false;
  if (type == napi_undefined) return true;
  if (type != napi_string) return false;
  std::size_t length = 0;
  if (napi_get_value_string_utf8(env, value, nullptr, 0, &length) != napi_ok) return false;
  std::string text(length, '\0');
  if (napi_get_value_string_utf8(env, value, text.data(), length + 1, &length) != napi_ok) return false;
  out = std::move(text);
  return true;
}

bool string_value(napi_env env, napi_value value, std::string& out) {
  std::size_t length = 0;
  if (napi_get_value_string_utf8(env, value, nullptr, 0, &length) != napi_ok) return false;
  out.assign(length, '\0');
  return napi_get_value_string_utf8(env, value, out.data(), length + 1, &length) == napi_ok;
}

// { procfs, sysfs, rootfs, udevData, collectors: [names], options: { flag: value } },
// every member optional. False (with a pending TypeError) on anything else.
bool read_config(napi_env env, napi_value config, system_info_core::metrics::CollectConfig& out) {
  napi_valuetype type;
  if (napi_typeof(env, config, &type) != napi_ok) return false;
  if (type == napi_undefined || type == napi_null) return true;
  auto fail = [&](const char* what) {
    napi_throw_type_error(env, nullptr, what);
    return false;
  };
  if (type != napi_object) return fail("metrics.collect: the configuration must be an object");
  system_info_core::Root::Paths paths;
  struct PathKey {
    const char* key;
    std::string* into;
  } keys[] = {
      {"procfs", &paths.procfs}, {"sysfs", &paths.sysfs}, {"rootfs", &paths.rootfs}, {"udevData", &paths.udev_data}};
  for (const auto& k : keys) {
    std::optional<std::string> v;
    if (!string_property(env, config, k.key, v)) return fail("metrics.collect: paths must be strings");
    if (v) *k.into = std::move(*v);
  }
  out.root = system_info_core::Root(std::move(paths));

  napi_value list;
  if (napi_get_named_property(env, config, "collectors", &list) != napi_ok || napi_typeof(env, list, &type) != napi_ok)
    return fail("metrics.collect: collectors must be an array of names");
  if (type != napi_undefined) {
    bool is_array = false;
    uint32_t length = 0;
    if (napi_is_array(env, list, &is_array) != napi_ok || !is_array ||
        napi_get_array_length(env, list, &length) != napi_ok)
      return fail("metrics.collect: collectors must be an array of names");
    std::vector<std::string> names(length);
    for (uint32_t i = 0; i < length; ++i) {
      napi_value item;
      if (napi_get_element(env, list, i, &item) != napi_ok || !string_value(env, item, names[i]))
        return fail("metrics.collect: collectors must be an array of names");
    }
    out.collectors = std::move(names);
  }

  napi_value options;
  if (napi_get_named_property(env, config, "options", &options) != napi_ok ||
      napi_typeof(env, options, &type) != napi_ok)
    return fail("metrics.collect: options must be an object of strings");
  if (type == napi_undefined) return true;
  napi_value keys_array;
  uint32_t count = 0;
  if (type != napi_object || napi_get_property_names(env, options, &keys_array) != napi_ok ||
      napi_get_array_length(env, keys_array, &count) != napi_ok)
    return fail("metrics.collect: options must be an object of strings");
  for (uint32_t i = 0; i < count; ++i) {
    napi_value key, value;
    std::string k, v;
    if (napi_get_element(env, keys_array, i, &key) != napi_ok || !string_value(env, key, k) ||
        napi_get_property(env, options, key, &value) != napi_ok || !string_value(env, value, v))
      return fail("metrics.collect: options must be an object of strings");
    out.options.insert_or_assign(std::move(k), std::move(v));
  }
  return true;
}

// A configuration read once (prepare()) and kept by the caller for every
// collection with the same options: converting the paths, the collector
// names and some thirty option strings costs more on the main thread than
// the rest of starting a collection. The tag tells our handles from any
// other external.
constexpr napi_type_tag kPreparedConfigTag = {0x6d3f0a2c91b84e57ULL, 0xb2c4e1f07a9d3865ULL};

void delete_prepared_config(napi_env, void* data, void*) {
  delete static_cast<system_info_core::metrics::CollectConfig*>(data);
}

// The configuration a collect() argument names: a prepared handle's, copied
// for the work, or an object read now. False with a pending TypeError.
bool config_argument(napi_env env, napi_value value, system_info_core::metrics::CollectConfig& out) {
  napi_valuetype type;
  bool tagged = false;
  void* data = nullptr;
  if (napi_typeof(env, value, &type) == napi_ok && type == napi_external) {
    if (napi_check_object_type_tag(env, value, &kPreparedConfigTag, &tagged) != napi_ok || !tagged ||
        napi_get_value_external(env, value, &data) != napi_ok || data == nullptr) {
      napi_throw_type_error(env, nullptr, "metrics.collect: the configuration must be an object");
      return false;
    }
    try {
      out = *static_cast<const system_info_core::metrics::CollectConfig*>(data);
    } catch (const std::bad_alloc&) {
      napi_throw_error(env, nullptr, "Out of memory for the metrics configuration");
      return false;
    }
    return true;
  }
  return read_config(env, value, out);
}

// prepare(config): a handle that collect() takes in place of `config`.
napi_value prepare_metrics_config_callback(napi_env env, napi_callback_info info) {
  size_t argc = 1;
  napi_value arg = nullptr;
  if (napi_get_cb_info(env, info, &argc, &arg, nullptr, nullptr) != napi_ok) {
    throw_error(env, AddonError(napi_generic_failure, "Failed to read the metrics configuration"));
    return nullptr;
  }
  std::unique_ptr<system_info_core::metrics::CollectConfig> config;
  try {
    config = std::make_unique<system_info_core::metrics::CollectConfig>();
  } catch (const std::bad_alloc&) {
    napi_throw_error(env, nullptr, "Out of memory for the metrics configuration");
    return nullptr;
  }
  if (argc >= 1 && !read_config(env, arg, *config)) return nullptr;
  napi_value handle;
  napi_status status = napi_create_external(env, config.get(), delete_prepared_config, nullptr, &handle);
  if (status == napi_ok) {
    // The handle owns the configuration from here, whatever follows.
    static_cast<void>(config.release());
    status = napi_type_tag_object(env, handle, &kPreparedConfigTag);
  }
  if (status != napi_ok) {
    throw_error(env, AddonError(status, "Failed to keep the metrics configuration"));
    return nullptr;
  }
  return handle;
}

// collect(withJson, gzip, config): a truthy first argument adds the JSON
// families, the number 2 asks for the columns alone (a registry formats them
// itself), the number 3 for the JSON alone (a reader that wants no
// exposition); the second, a number, asks for the text format gzipped (bit 0)
// and OpenMetrics gzipped (bit 1); the third names the paths, collectors and
// options, or is prepare()'s handle for them (the system's paths and the
// default collectors without it).
napi_value collect_metrics_callback(napi_env env, napi_callback_info info) {
  size_t argc = 3;
  napi_value args[3] = {nullptr, nullptr, nullptr};
  bool with_json = false;
  bool with_columns = false;
  bool with_text = true;
  uint32_t gzip_mask = 0;
  system_info_core::metrics::CollectConfig config;
  if (napi_get_cb_info(env, info, &argc, args, nullptr, nullptr) == napi_ok) {
    napi_value flag;
    napi_valuetype type;
    uint32_t kind = 0;
    if (argc >= 1 && napi_typeof(env, args[0], &type) == napi_ok && type == napi_number &&
        napi_get_value_uint32(env, args[0], &kind) == napi_ok && (kind == 2 || kind == 3)) {
      with_columns = kind == 2;
      with_json = kind == 3;
      with_text = false;
    } else if (argc >= 1 && napi_coerce_to_bool(env, args[0], &flag) == napi_ok) {
      // A boolean always reads back; on failure the flag stays off.
      static_cast<void>(napi_get_value_bool(env, flag, &with_json));
    }
    if (argc >= 2 && napi_typeof(env, args[1], &type) == napi_ok && type == napi_number &&
        napi_get_value_uint32(env, args[1], &gzip_mask) != napi_ok)
      gzip_mask = 0;
    if (argc >= 3 && !config_argument(env, args[2], config)) return nullptr;
  }
  return start_report(env, std::make_unique<MetricsReport>(with_json, with_columns, with_text,
                                                           with_text ? gzip_mask & 3u : 0u, std::move(config)));
}

// [[name, enabledByDefault], ...] from the collector table, or
// [[flag, default], ...] from the option table.
template <class Row, class Fill>
napi_value table_rows(napi_env env, const std::vector<Row>& rows, Fill fill) {
  napi_value array;
  napi_status status = napi_create_array_with_length(env, rows.size(), &array);
  for (uint32_t i = 0; status == napi_ok && i < rows.size(); ++i) {
    napi_value row, first, second;
    status = napi_create_array_with_length(env, 2, &row);
    if (status == napi_ok) status = fill(rows[i], &first, &second);
    if (status == napi_ok) status = napi_set_element(env, row, 0, first);
    if (status == napi_ok) status = napi_set_element(env, row, 1, second);
    if (status == napi_ok) status = napi_set_element(env, array, i, row);
  }
  if (status != napi_ok) {
    throw_error(env, AddonError(status, "Failed to list the metrics table"));
    return nullptr;
  }
  return array;
}

napi_value collectors_callback(napi_env env, napi_callback_info) {
  return table_rows(env, system_info_core::metrics::collector_infos(),
                    [env](const system_info_core::metrics::CollectorInfo& c, napi_value* name, napi_value* on) {
                      napi_status s = napi_create_string_utf8(env, c.name.data(), c.name.size(), name);
                      return s == napi_ok ? napi_get_boolean(env, c.enabled_by_default, on) : s;
                    });
}

napi_value options_callback(napi_env env, napi_callback_info) {
  return table_rows(
      env, system_info_core::metrics::option_infos(),
      [env](const system_info_core::metrics::OptionInfo& o, napi_value* flag, napi_value* value) {
        napi_status s = napi_create_string_utf8(env, o.flag.data(), o.flag.size(), flag);
        return s == napi_ok ? napi_create_string_utf8(env, o.default_value.data(), o.default_value.size(), value) : s;
      });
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
  napi_status status = ensure_environment(env);
  if (status != napi_ok) {
    throw_error(env, AddonError(status, "Failed to prepare the metrics calls"));
    return exports;
  }
  napi_value table;
  status = napi_create_object(env, &table);
  struct Entry {
    const char* name;
    napi_callback callback;
  } entries[] = {{"collect", collect_metrics_callback},
                 {"collectors", collectors_callback},
                 {"options", options_callback},
                 {"prepare", prepare_metrics_config_callback},
                 {"gzip", gzip_callback}};
  for (const auto& e : entries)
    if (status == napi_ok) status = define_function(env, table, e.name, e.callback);
  if (status == napi_ok) status = define_hidden(env, exports, "metrics", table);
  if (status != napi_ok) throw_error(env, AddonError(status, "Failed to register the metrics table"));
  return exports;
}

}  // namespace system_info_node
