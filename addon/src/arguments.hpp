#pragma once

#include <node_api.h>

#include <cstdint>
#include <string_view>

#include "addon_error.hpp"

namespace system_info_node {

// The word for a JavaScript type in argument errors ("Undefined", "Null", ...).
std::string_view type_word(napi_valuetype type);

// The first argument of the call as an unsigned 32-bit integer (ECMAScript
// ToUint32, no coercion of other types).
Expected<uint32_t> first_argument_u32(napi_env env, napi_callback_info info);

}  // namespace system_info_node
