#include "fake_napi.hpp"

#include <stdexcept>

napi_value napi_value__::get(const std::string& key) const {
  for (const auto& [k, v] : properties)
    if (k == key) return v;
  return nullptr;
}

napi_value napi_env__::make(napi_value__::Kind kind) {
  heap.emplace_back();
  heap.back().kind = kind;
  return &heap.back();
}

napi_value napi_env__::string(const std::string& s) {
  napi_value v = make(napi_value__::String);
  v->text = s;
  return v;
}

napi_value napi_env__::number(double d) {
  napi_value v = make(napi_value__::Number);
  v->number = d;
  return v;
}

namespace {

// Counts the call and returns the injected status when this is the call to fail.
napi_status enter(napi_env env, const char* function) {
  int n = ++env->calls[function];
  if (env->failure && env->failure->function == function && env->failure->nth == n)
    return static_cast<napi_status>(env->failure->status);
  return napi_ok;
}

// Like node: property definitions are refused while an exception is pending.
napi_status enter_preamble(napi_env env, const char* function) {
  if (napi_status s = enter(env, function)) return s;
  return env->pending ? napi_pending_exception : napi_ok;
}

void set(napi_value object, const std::string& key, napi_value value) {
  for (auto& [k, v] : object->properties)
    if (k == key) {
      v = value;
      return;
    }
  object->properties.emplace_back(key, value);
}

}  // namespace

extern "C" {

napi_status napi_create_string_utf8(napi_env env, const char* str, size_t length, napi_value* result) {
  if (napi_status s = enter(env, "napi_create_string_utf8")) return s;
  *result = env->string(length == NAPI_AUTO_LENGTH ? std::string(str) : std::string(str, length));
  return napi_ok;
}

napi_status napi_create_uint32(napi_env env, uint32_t value, napi_value* result) {
  if (napi_status s = enter(env, "napi_create_uint32")) return s;
  *result = env->number(value);
  return napi_ok;
}

napi_status napi_create_double(napi_env env, double value, napi_value* result) {
  if (napi_status s = enter(env, "napi_create_double")) return s;
  *result = env->number(value);
  return napi_ok;
}

napi_status napi_create_date(napi_env env, double time, napi_value* result) {
  if (napi_status s = enter(env, "napi_create_date")) return s;
  *result = env->make(napi_value__::Date);
  (*result)->number = time;
  return napi_ok;
}

napi_status napi_get_null(napi_env env, napi_value* result) {
  if (napi_status s = enter(env, "napi_get_null")) return s;
  *result = env->make(napi_value__::Null);
  return napi_ok;
}

napi_status napi_create_object(napi_env env, napi_value* result) {
  if (napi_status s = enter(env, "napi_create_object")) return s;
  *result = env->make(napi_value__::Object);
  return napi_ok;
}

napi_status napi_create_array_with_length(napi_env env, size_t length, napi_value* result) {
  if (napi_status s = enter(env, "napi_create_array_with_length")) return s;
  *result = env->make(napi_value__::Array);
  (*result)->elements.assign(length, nullptr);
  return napi_ok;
}

napi_status napi_set_element(napi_env env, napi_value object, uint32_t index, napi_value value) {
  if (napi_status s = enter_preamble(env, "napi_set_element")) return s;
  if (object->elements.size() <= index) object->elements.resize(index + 1);
  object->elements[index] = value;
  return napi_ok;
}

napi_status napi_set_property(napi_env env, napi_value object, napi_value key, napi_value value) {
  if (napi_status s = enter_preamble(env, "napi_set_property")) return s;
  if (key->kind != napi_value__::String) return napi_name_expected;
  set(object, key->text, value);
  return napi_ok;
}

napi_status napi_set_named_property(napi_env env, napi_value object, const char* utf8name, napi_value value) {
  if (napi_status s = enter_preamble(env, "napi_set_named_property")) return s;
  set(object, utf8name, value);
  return napi_ok;
}

napi_status napi_create_function(napi_env env, const char* utf8name, size_t length, napi_callback cb, void*,
                                 napi_value* result) {
  if (napi_status s = enter(env, "napi_create_function")) return s;
  *result = env->make(napi_value__::Function);
  (*result)->text = length == NAPI_AUTO_LENGTH ? std::string(utf8name) : std::string(utf8name, length);
  (*result)->callback = cb;
  return napi_ok;
}

napi_status napi_get_cb_info(napi_env env, napi_callback_info cbinfo, size_t* argc, napi_value* argv,
                             napi_value* this_arg, void** data) {
  if (napi_status s = enter(env, "napi_get_cb_info")) return s;
  for (size_t i = 0; i < *argc; ++i)
    argv[i] = i < cbinfo->args.size() ? cbinfo->args[i] : env->make(napi_value__::Undefined);
  *argc = cbinfo->args.size();
  if (this_arg) *this_arg = env->make(napi_value__::Undefined);
  if (data) *data = nullptr;
  return napi_ok;
}

napi_status napi_get_value_uint32(napi_env env, napi_value value, uint32_t* result) {
  if (napi_status s = enter(env, "napi_get_value_uint32")) return s;
  if (value->kind != napi_value__::Number) return napi_number_expected;
  *result = static_cast<uint32_t>(static_cast<int64_t>(value->number));
  return napi_ok;
}

napi_status napi_typeof(napi_env env, napi_value value, napi_valuetype* result) {
  if (napi_status s = enter(env, "napi_typeof")) return s;
  switch (value->kind) {
    case napi_value__::Undefined: *result = napi_undefined; break;
    case napi_value__::Null: *result = napi_null; break;
    case napi_value__::Boolean: *result = napi_boolean; break;
    case napi_value__::Number: *result = napi_number; break;
    case napi_value__::String: *result = napi_string; break;
    case napi_value__::Symbol: *result = napi_symbol; break;
    case napi_value__::Function: *result = napi_function; break;
    case napi_value__::External: *result = napi_external; break;
    case napi_value__::BigInt: *result = napi_bigint; break;
    default: *result = napi_object; break;
  }
  return napi_ok;
}

napi_status napi_is_exception_pending(napi_env env, bool* result) {
  if (napi_status s = enter(env, "napi_is_exception_pending")) return s;
  *result = env->pending != nullptr;
  return napi_ok;
}

napi_status napi_get_and_clear_last_exception(napi_env env, napi_value* result) {
  if (napi_status s = enter(env, "napi_get_and_clear_last_exception")) return s;
  *result = env->pending ? env->pending : env->make(napi_value__::Undefined);
  env->pending = nullptr;
  return napi_ok;
}

napi_status napi_throw(napi_env env, napi_value error) {
  if (napi_status s = enter(env, "napi_throw")) return s;
  env->pending = error;
  return napi_ok;
}

napi_status napi_create_error(napi_env env, napi_value code, napi_value msg, napi_value* result) {
  if (napi_status s = enter(env, "napi_create_error")) return s;
  *result = env->make(napi_value__::Error);
  set(*result, "message", msg);
  if (code) set(*result, "code", code);
  return napi_ok;
}

void napi_fatal_error(const char* location, size_t, const char* message, size_t) {
  throw std::logic_error(std::string(location) + ": " + message);
}

}  // extern "C"
