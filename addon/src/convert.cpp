/*
 * Turns single native values into JavaScript ones, the leaves that the list and record templates
 * in the header end in. A failed Node-API call comes back as an AddonError and is not thrown here.
 */
#include "convert.hpp"

namespace system_info_node {

// The size is passed explicitly, so text with an embedded NUL is not cut short. The bytes must be
// UTF-8.
JsResult to_js_value(napi_env env, const std::string& text) {
  napi_value value;
  napi_status status = napi_create_string_utf8(env, text.data(), text.size(), &value);
  if (status != napi_ok) return AddonError(status, "Failed to convert text (std::string) into a napi string");
  return value;
}

JsResult to_js_value(napi_env env, uint32_t number) {
  napi_value value;
  napi_status status = napi_create_uint32(env, number, &value);
  if (status != napi_ok) return AddonError(status, "Failed to convert u32 (uint32_t) into a napi number");
  return value;
}

// Node-API has no 8-bit constructor, so the number widens to 32 bits without loss.
JsResult to_js_value(napi_env env, uint8_t number) {
  napi_value value;
  napi_status status = napi_create_uint32(env, number, &value);
  if (status != napi_ok) return AddonError(status, "Failed to convert u8 (uint8_t) into a napi number");
  return value;
}

JsResult to_js_value(napi_env env, double number) {
  napi_value value;
  napi_status status = napi_create_double(env, number, &value);
  if (status != napi_ok) return AddonError(status, "Failed to convert f64 (double) into a napi number");
  return value;
}

JsResult to_js_value(napi_env env, const system_info_core::DateTime& instant) {
  napi_value value;
  // A JavaScript Date holds milliseconds since 1970 as a double: 1500 is one and a half seconds
  // after the epoch.
  const auto ms = static_cast<double>(system_info_core::unix_milliseconds(instant));
  napi_status status = napi_create_date(env, ms, &value);
  if (status != napi_ok) return AddonError(status, "Failed to convert date-time (DateTime) into a napi Date");
  return value;
}

JsResult to_js_null(napi_env env) {
  napi_value value;
  napi_status status = napi_get_null(env, &value);
  if (status != napi_ok) return AddonError(status, "Failed to convert optional value (std::nullopt) into napi null");
  return value;
}

}  // namespace system_info_node
