/*
 * Wraps napi_define_properties for single data properties, with the attributes deciding who can
 * see and change them.
 */
#include "properties.hpp"

namespace system_info_node {

napi_status define_function(napi_env env, napi_value object, const char* name, napi_callback callback) {
  napi_value function;
  napi_status status = napi_create_function(env, name, NAPI_AUTO_LENGTH, callback, nullptr, &function);
  if (status != napi_ok) return status;
  // Enumerable is the only attribute given, so scripts can list the property but neither reassign
  // nor delete it.
  const napi_property_descriptor d{name, nullptr, nullptr, nullptr, nullptr, function, napi_enumerable, nullptr};
  return napi_define_properties(env, object, 1, &d);
}

napi_status define_hidden(napi_env env, napi_value object, const char* name, napi_value value) {
  // napi_default sets no attribute, which keeps the name out of Object.keys.
  const napi_property_descriptor d{name, nullptr, nullptr, nullptr, nullptr, value, napi_default, nullptr};
  return napi_define_properties(env, object, 1, &d);
}

}  // namespace system_info_node
