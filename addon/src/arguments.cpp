#include "arguments.hpp"

#include <string>

namespace system_info_node {

std::string_view type_word(napi_valuetype type) {
  switch (type) {
    case napi_undefined: return "Undefined";
    case napi_null: return "Null";
    case napi_boolean: return "Boolean";
    case napi_number: return "Number";
    case napi_string: return "String";
    case napi_symbol: return "Symbol";
    case napi_object: return "Object";
    case napi_function: return "Function";
    case napi_external: return "External";
    default: return "Unknown";
  }
}

namespace {

AddonError u32_argument_error(napi_status status, napi_valuetype type) {
  return AddonError(status, "Failed to convert argument: expected an unsigned 32-bit integer (u32), received " +
                                std::string(type_word(type)));
}

}  // namespace

Expected<uint32_t> first_argument_u32(napi_env env, napi_callback_info info) {
  size_t argc = 1;
  napi_value argv[1] = {nullptr};
  napi_status status = napi_get_cb_info(env, info, &argc, argv, nullptr, nullptr);
  if (status != napi_ok) return AddonError(status, "Failed to initialize napi function call.");

  // The type is checked here, not left to the conversion: some Node-API
  // runtimes (Deno's) convert any value with ToNumber, so true would become
  // process 1 and an object's valueOf would run.
  napi_valuetype type;
  status = napi_typeof(env, argv[0], &type);
  if (status != napi_ok) return AddonError(status, "");
  if (type != napi_number) return u32_argument_error(napi_number_expected, type);

  uint32_t value = 0;
  status = napi_get_value_uint32(env, argv[0], &value);
  if (status != napi_ok) return u32_argument_error(status, type);
  return value;
}

}  // namespace system_info_node
