/*
 * Builds JavaScript values by overload choice at compile time: scalars, strings and instants have
 * their own overloads, while the vector and record templates call to_js_value again for each
 * element or member. The first failure ends the walk and travels up as the AddonError in a
 * JsResult, and the partly filled object is dropped. Nothing here throws that error into
 * JavaScript, which is left to the caller. Calls belong on the environment's thread.
 */
#pragma once

// to_js_value: one conversion per value kind, one generic conversion for every
// record. A record declares its JavaScript layout with `fields(const R&)`, a
// tuple of (property name, member) pairs in property order.

#include <node_api.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "addon_error.hpp"
#include "system_info_core/date_time.hpp"

namespace system_info_node {

// Pairs a name with a pointer to member, so one layout serves every instance of R. The name is not
// copied and must outlive the Field, as a string literal does.
template <class R, class M>
struct Field {
  const char* name;
  M R::*member;
};

template <class R, class M>
constexpr Field<R, M> field(const char* name, M R::*member) {
  return {name, member};
}

// Holds for a type whose fields() can be found, normally by argument-dependent lookup in the
// type's own namespace, so declare the two side by side. It keeps the generic overload away from
// types without a layout.
template <class R>
concept Record = requires(const R& r) {
  fields(r);
};

JsResult to_js_value(napi_env env, const std::string& text);
JsResult to_js_value(napi_env env, uint32_t number);
JsResult to_js_value(napi_env env, uint8_t number);
JsResult to_js_value(napi_env env, double number);
JsResult to_js_value(napi_env env, const system_info_core::DateTime& instant);
JsResult to_js_null(napi_env env);  // the empty result of getGpuInfo

// Declared ahead of their definitions because define_property needs them by ordinary lookup: for a
// std::vector<std::string> member, argument-dependent lookup searches std and not this namespace.
template <class T>
JsResult to_js_value(napi_env env, const std::vector<T>& list);
template <Record R>
JsResult to_js_value(napi_env env, const R& record);

namespace detail {

template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};

// Converts one field and sets it on `object`; false after a failure, which
// is stored in `failure`.
template <class R, class M>
bool define_property(napi_env env, napi_value object, const R& record, const Field<R, M>& f,
                     std::optional<AddonError>& failure) {
  const M& member = record.*(f.member);
  // An empty optional counts as success but sets nothing, so the property is absent rather than
  // null or undefined.
  if constexpr (is_optional<M>::value) {
    if (!member.has_value()) return true;
  }
  // The lambda is called on the spot because JsResult has no default constructor to assign to
  // later. `if constexpr` drops the branch that does not fit, as `*member` would not compile for a
  // plain double.
  JsResult js = [&]() -> JsResult {
    if constexpr (is_optional<M>::value)
      return to_js_value(env, *member);
    else
      return to_js_value(env, member);
  }();
  if (!js.ok()) {
    failure.emplace(std::move(js.error()));
    return false;
  }
  napi_value key;
  napi_status status = napi_create_string_utf8(env, f.name, NAPI_AUTO_LENGTH, &key);
  if (status != napi_ok) {
    failure.emplace(status, std::string("Failed to create property key with `") + f.name + "`");
    return false;
  }
  status = napi_set_property(env, object, key, js.value());
  if (status != napi_ok) {
    failure.emplace(status, std::string("Failed to set property with field `") + f.name + "`");
    return false;
  }
  return true;
}

}  // namespace detail

template <class T>
JsResult to_js_value(napi_env env, const std::vector<T>& list) {
  napi_value array;
  napi_status status = napi_create_array_with_length(env, list.size(), &array);
  if (status != napi_ok) return AddonError(status, "Failed to create napi Array");
  // The array is created at full length and each index is then set, so a list that converts has no
  // holes.
  for (std::size_t i = 0; i < list.size(); ++i) {
    JsResult element = to_js_value(env, list[i]);
    if (!element.ok()) return std::move(element.error());
    status = napi_set_element(env, array, static_cast<uint32_t>(i), element.value());
    if (status != napi_ok) return AddonError(status, "Failed to set element with index `" + std::to_string(i) + "`");
  }
  return array;
}

template <Record R>
JsResult to_js_value(napi_env env, const R& record) {
  napi_value object;
  napi_status status = napi_create_object(env, &object);
  if (status != napi_ok) return AddonError(status, "Failed to create napi Object");
  std::optional<AddonError> failure;
  // The fold over && runs left to right, which gives the property order, and stops at the first
  // false: if the second of three fields fails, the third is never converted. The fold's own value
  // is discarded, and `failure` carries the outcome.
  std::apply([&](const auto&... f) { (detail::define_property(env, object, record, f, failure) && ...); },
             fields(record));
  if (failure) return std::move(*failure);
  return object;
}

}  // namespace system_info_node
