#pragma once

#include <node_api.h>

#include <exception>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace system_info_node {

// The binding layer's single failure record: the status of the Node-API call
// that failed and the reason that becomes the JavaScript error's message.
// Created by the failing step, passed up unchanged, consumed by throw_error.
struct AddonError {
  // Statuses outside 1..22 are recorded as this one, whose code text is "Unknown".
  static constexpr int kUnknownStatus = -1;

  AddonError(int failed_status, std::string why);

  int status;
  std::string reason;
};

// The code text of a status: "InvalidArg" for 1 ... "NoExternalBuffersAllowed"
// for 22, "Unknown" for anything else.
std::string_view status_code_text(int status);

// Leaves a JavaScript exception pending in `env`: the one already pending if
// there is one, else a plain Error with `code` and `message`.
void throw_error(napi_env env, const AddonError& error);

// What a promise rejects with instead: the pending exception, taken, else the
// same Error that throw_error would throw.
napi_value rejection_value(napi_env env, const AddonError& error);

// Either a value or the AddonError of the first failing step.
template <class T>
class Expected {
 public:
  Expected(T value) : state_(std::move(value)) {}
  Expected(AddonError error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  T& value() { return std::get<0>(state_); }
  AddonError& error() { return std::get<1>(state_); }

 private:
  std::variant<T, AddonError> state_;
};

using JsResult = Expected<napi_value>;

// A synchronous callback's answer: the value `make` returns, or its failure
// thrown into JavaScript and nullptr; no C++ exception leaves.
template <class Make>
napi_value answer_or_throw(napi_env env, Make&& make) {
  try {
    JsResult result = make();
    if (result.ok()) return result.value();
    throw_error(env, result.error());
  } catch (const std::exception& e) {
    throw_error(env, AddonError(napi_generic_failure, e.what()));
  } catch (...) {
    throw_error(env, AddonError(napi_generic_failure, "unexpected native failure"));
  }
  return nullptr;
}

}  // namespace system_info_node
