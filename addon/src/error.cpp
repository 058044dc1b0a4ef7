#include <array>

#include "addon_error.hpp"

namespace system_info_node {

namespace {

// Indexed by the status value itself, so the order must follow napi_status: 9 gives
// "GenericFailure". The empty first entry keeps the others in step.
constexpr std::array<std::string_view, 23> kCodeTexts = {
    "",  // napi_ok never becomes an AddonError
    "InvalidArg",
    "ObjectExpected",
    "StringExpected",
    "NameExpected",
    "FunctionExpected",
    "NumberExpected",
    "BooleanExpected",
    "ArrayExpected",
    "GenericFailure",
    "PendingException",
    "Cancelled",
    "EscapeCalledTwice",
    "HandleScopeMismatch",
    "CallbackScopeMismatch",
    "QueueFull",
    "Closing",
    "BigintExpected",
    "DateExpected",
    "ArrayBufferExpected",
    "DetachableArraybufferExpected",
    "WouldDeadlock",
    "NoExternalBuffersAllowed",
};

}  // namespace

AddonError::AddonError(int failed_status, std::string why)
    : status(failed_status >= 1 && failed_status <= 22 ? failed_status : kUnknownStatus), reason(std::move(why)) {}

// Checks the range again because it accepts any int, and an index outside the table would read
// past its 23 entries.
std::string_view status_code_text(int status) {
  if (status < 1 || status > 22) return "Unknown";
  return kCodeTexts[static_cast<std::size_t>(status)];
}

namespace {

// Node-API's own exception state failing means the environment is broken;
// there is nothing sane left to report to.
bool exception_pending(napi_env env) {
  bool pending = false;
  if (napi_is_exception_pending(env, &pending) != napi_ok)
    napi_fatal_error("throw_error", NAPI_AUTO_LENGTH, "napi_is_exception_pending failed", NAPI_AUTO_LENGTH);
  return pending;
}

napi_value take_exception(napi_env env) {
  napi_value exception;
  if (napi_get_and_clear_last_exception(env, &exception) != napi_ok)
    napi_fatal_error("throw_error", NAPI_AUTO_LENGTH, "napi_get_and_clear_last_exception failed", NAPI_AUTO_LENGTH);
  return exception;
}

// None when a step fails (the environment is short of memory or going away).
napi_value new_error(napi_env env, const AddonError& error) {
  std::string_view code_text = status_code_text(error.status);
  napi_value code = nullptr, message = nullptr, js_error = nullptr;
  if (napi_create_string_utf8(env, code_text.data(), code_text.size(), &code) != napi_ok ||
      napi_create_string_utf8(env, error.reason.data(), error.reason.size(), &message) != napi_ok ||
      napi_create_error(env, code, message, &js_error) != napi_ok)
    return nullptr;
  return js_error;
}

}  // namespace

void throw_error(napi_env env, const AddonError& error) {
  // An exception is already pending; it stays the one the caller receives.
  if (error.status == napi_pending_exception) return;
  if (exception_pending(env)) {
    static_cast<void>(napi_throw(env, take_exception(env)));
    return;
  }
  if (napi_value js_error = new_error(env, error)) {
    static_cast<void>(napi_throw(env, js_error));
    return;
  }
  // The error object could not be built: the runtime's own throw of the two
  // texts still reaches the caller, where throwing nothing would hand back
  // undefined as if the call had worked. Nothing is left to report its failure to.
  const std::string code(status_code_text(error.status));
  static_cast<void>(napi_throw_error(env, code.c_str(), error.reason.c_str()));
}

// Taking the exception also clears it, so the caller can return its promise normally instead of
// throwing as well.
napi_value rejection_value(napi_env env, const AddonError& error) {
  return exception_pending(env) ? take_exception(env) : new_error(env, error);
}

}  // namespace system_info_node
