// A Node-API module for the JavaScript leak suite: it throws the way the
// add-on throws for an argument it cannot convert, so that node's own cost of
// such throws can be run to its end first; it reports the C library's heap,
// which no JavaScript API shows; and it leaks the least an add-on can lose
// per call, so that the suite shows its rounds find that much.

#define _GNU_SOURCE
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>

#include <node_api.h>

static napi_value reject_argument(napi_env env, napi_callback_info info) {
  static const char code_text[] = "NumberExpected";
  static const char reason[] = "Failed to convert argument: expected an unsigned 32-bit integer (u32), received String";
  size_t argc = 1;
  napi_value argv[1] = {NULL};
  uint32_t value = 0;
  napi_get_cb_info(env, info, &argc, argv, NULL, NULL);
  if (napi_get_value_uint32(env, argv[0], &value) == napi_ok) return NULL;
  napi_valuetype type;
  napi_typeof(env, argv[0], &type);
  napi_value code = NULL, message = NULL, error = NULL;
  napi_create_string_utf8(env, code_text, sizeof code_text - 1, &code);
  napi_create_string_utf8(env, reason, sizeof reason - 1, &message);
  napi_create_error(env, code, message, &error);
  napi_throw(env, error);
  return NULL;
}

// malloc_info's XML: every arena of every thread, where mallinfo2 sees only
// the main one.
static napi_value malloc_report(napi_env env, napi_callback_info info) {
  (void)info;
  char* text = NULL;
  size_t length = 0;
  FILE* out = open_memstream(&text, &length);
  if (out == NULL) {
    napi_throw_error(env, NULL, "open_memstream failed");
    return NULL;
  }
  int failed = malloc_info(0, out);
  fclose(out);
  napi_value result = NULL;
  if (failed)
    napi_throw_error(env, NULL, "malloc_info failed");
  else
    napi_create_string_utf8(env, text, length, &result);
  free(text);
  return result;
}

// The smallest chunk the C library hands out, never freed; the volatile
// store keeps the compiler from dropping the allocation.
static void* volatile last_leaked;

static napi_value leak_allocation(napi_env env, napi_callback_info info) {
  (void)env;
  (void)info;
  last_leaked = malloc(1);
  return NULL;
}

// One empty object kept alive by a strong reference that is never deleted.
static napi_value leak_reference(napi_env env, napi_callback_info info) {
  (void)info;
  napi_value object = NULL;
  napi_ref reference = NULL;
  if (napi_create_object(env, &object) == napi_ok) napi_create_reference(env, object, 1, &reference);
  return NULL;
}

NAPI_MODULE_INIT() {
  static const struct {
    const char* name;
    napi_callback callback;
  } functions[] = {{"rejectArgument", reject_argument},
                   {"mallocInfo", malloc_report},
                   {"leakAllocation", leak_allocation},
                   {"leakReference", leak_reference}};
  for (size_t i = 0; i < sizeof functions / sizeof functions[0]; i++) {
    napi_value function = NULL;
    if (napi_create_function(env, functions[i].name, NAPI_AUTO_LENGTH, functions[i].callback, NULL, &function) !=
            napi_ok ||
        napi_set_named_property(env, exports, functions[i].name, function) != napi_ok)
      return NULL;
  }
  return exports;
}
