/*
 * Stands in for the Node-API with plain C++ values, so that addon code can be linked and tested
 * without node. The API functions first pass through a shared entry check that counts the call by
 * name and may return an injected status, then act on values owned by the environment;
 * napi_call_threadsafe_function skips the check because it runs on other threads. Asynchronous
 * work and thread-safe calls are only queued: a test moves them on with run_queued and
 * deliver_calls. It ends the environment with teardown, which runs hooks and finalizers in a fixed
 * order.
 */
#include "fake_napi.hpp"
#include <algorithm>

#include <chrono>
#include <stdexcept>

// Returns a null pointer for an absent key, which differs from a property holding an Undefined
// value; the API functions below turn the former into the latter.
napi_value napi_value__::get(const std::string& key) const {
  for (const auto& [k, v] : properties)
    if (k == key) return v;
  return nullptr;
}

// Handles are the addresses of elements in the environment's heap, so that container must not move
// its elements as it grows. Nothing here removes a value, hence a handle stays usable without
// handle scopes.
napi_value napi_env__::make(napi_value__::Kind kind) {
  heap.emplace_back();
  heap.back().kind = kind;
  return &heap.back();
}

// Goes round the entry check, so helpers and error paths can make strings without changing the
// call counts or meeting an injected failure.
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

// Plays both the threadpool and the event loop on the calling thread: each work's execute is
// followed at once by its complete, with status napi_ok.
int napi_env__::run_queued() {
  int ran = 0;
  while (!queued.empty()) {
    napi_async_work work = queued.front();
    // Taken off before it runs, so work queued by a completion lands behind the rest and is still
    // run by this same loop.
    queued.pop_front();
    work->execute(this, work->data);
    work->complete(this, napi_ok, work->data);
    ++ran;
  }
  return ran;
}

// Collects first and delivers afterwards. The callbacks thus run with no mutex held and may queue
// new calls or create functions without disturbing the loop over them; a call queued meanwhile
// waits for the next delivery.
int napi_env__::deliver_calls() {
  std::vector<std::pair<napi_threadsafe_function, void*>> calls;
  for (auto& f : tsfns) {
    std::unique_lock lock(f->mutex);
    // Another thread may still be about to call, so each function gets up to 30 seconds for its
    // first entry. The predicate also covers an entry queued before the wait began. After a
    // timeout the function simply adds nothing to the count.
    f->called.wait_for(lock, std::chrono::seconds(30), [&] { return !f->queue.empty(); });
    for (void* data : f->queue) calls.emplace_back(f.get(), data);
    f->queue.clear();
  }
  for (auto [f, data] : calls) f->call_js(this, nullptr, f->context, data);
  return static_cast<int>(calls.size());
}

// Ends the environment once; repeated calls do nothing. Cleanup hooks run first, while thread-safe
// functions still accept calls, then the functions close, then externals are finalized, and the
// instance data goes last because earlier callbacks may still use it.
void napi_env__::teardown() {
  if (torn_down) return;
  // Set before anything runs, so a callback that calls teardown again returns at once.
  torn_down = true;
  // Last added, first run, as node does, so a hook can rely on what was set up before it.
  for (auto it = cleanup_hooks.rbegin(); it != cleanup_hooks.rend(); ++it) it->first(it->second);
  cleanup_hooks.clear();
  for (auto& f : tsfns) {
    std::deque<void*> left;
    {
      std::lock_guard lock(f->mutex);
      // Closing and emptying the queue happen under one lock: a call from another thread either
      // got in before and is among the leftovers, or sees the flag and is refused. No entry is
      // lost between the two.
      f->closing = true;
      left.swap(f->queue);
    }
    // A null environment tells the callback that JavaScript can no longer be called, leaving it
    // only to release its data. The finalizer comes after the leftovers, since they still use the
    // context.
    for (void* data : left) f->call_js(nullptr, nullptr, f->context, data);
    if (f->finalize) f->finalize(this, f->finalize_data, f->context);
  }
  // The finalizer is cleared from the value before it is called, so it runs at most once for each
  // external.
  for (auto& value : heap)
    if (value.kind == napi_value__::External && value.external_finalize)
      std::exchange(value.external_finalize, nullptr)(this, value.external, value.external_hint);
  if (instance_finalize) instance_finalize(this, instance_data, nullptr);
  instance_finalize = nullptr;
}

namespace {

// Counts the call and returns the injected status when this is the call to fail.
napi_status enter(napi_env env, const char* function) {
  // Counts start at 1 and include calls that fail. Only the exact nth call fails: with nth 2, the
  // first and third succeed.
  int n = ++env->calls[function];
  if (env->failure && env->failure->function == function && env->failure->nth == n)
    return static_cast<napi_status>(env->failure->status);
  return napi_ok;
}

// Like node: property definitions are refused while an exception is pending.
napi_status enter_preamble(napi_env env, const char* function) {
  // An injected status takes precedence over the pending exception, and a refused call has still
  // been counted.
  if (napi_status s = enter(env, function)) return s;
  return env->pending ? napi_pending_exception : napi_ok;
}

// Overwriting keeps the key's original position, as a JavaScript object does, so order checks in
// tests see when a key was first set.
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

// An explicit length keeps zero bytes inside the text; only NAPI_AUTO_LENGTH relies on a
// terminator.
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

// The time is kept in the same field as a number's value, so tests read a date's milliseconds from
// there.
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

// The slots start as null pointers, which napi_get_element reports as Undefined until they are
// set.
napi_status napi_create_array_with_length(napi_env env, size_t length, napi_value* result) {
  if (napi_status s = enter(env, "napi_create_array_with_length")) return s;
  *result = env->make(napi_value__::Array);
  (*result)->elements.assign(length, nullptr);
  return napi_ok;
}

napi_status napi_set_element(napi_env env, napi_value object, uint32_t index, napi_value value) {
  if (napi_status s = enter_preamble(env, "napi_set_element")) return s;
  // Writing past the end grows the array: setting index 3 in an empty one makes the length 4, with
  // slots 0 to 2 left unset.
  if (object->elements.size() <= index) object->elements.resize(index + 1);
  object->elements[index] = value;
  return napi_ok;
}

napi_status napi_set_property(napi_env env, napi_value object, napi_value key, napi_value value) {
  if (napi_status s = enter_preamble(env, "napi_set_property")) return s;
  // Only string keys are supported here; another kind is refused before the object is changed.
  if (key->kind != napi_value__::String) return napi_name_expected;
  set(object, key->text, value);
  return napi_ok;
}

napi_status napi_set_named_property(napi_env env, napi_value object, const char* utf8name, napi_value value) {
  if (napi_status s = enter_preamble(env, "napi_set_named_property")) return s;
  set(object, utf8name, value);
  return napi_ok;
}

napi_status napi_define_properties(napi_env env, napi_value object, size_t property_count,
                                   const napi_property_descriptor* properties) {
  if (napi_status s = enter_preamble(env, "napi_define_properties")) return s;
  for (size_t i = 0; i < property_count; ++i) {
    const napi_property_descriptor& p = properties[i];
    // Accepts only plain values under a C string name. A method, getter or setter is refused, and
    // properties handled earlier in the same call stay defined.
    if (!p.utf8name || p.method || p.getter || p.setter) return napi_invalid_arg;
    set(object, p.utf8name, p.value);
    // A property without the enumerable flag is still stored and readable; its name is also noted
    // so that a test can check that it is hidden.
    if (!(p.attributes & napi_enumerable)) object->hidden.push_back(p.utf8name);
  }
  return napi_ok;
}

// The data pointer is dropped, which is why napi_get_cb_info hands back null for it. The callback
// is stored for tests to call directly.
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
  // On entry argc is the room in argv, on return the number of arguments really passed. With room
  // for 1 and two arguments, one is copied and argc becomes 2; with none passed, the slot is
  // filled with Undefined and argc becomes 0.
  for (size_t i = 0; i < *argc; ++i)
    argv[i] = i < cbinfo->args.size() ? cbinfo->args[i] : env->make(napi_value__::Undefined);
  *argc = cbinfo->args.size();
  if (this_arg) *this_arg = env->make(napi_value__::Undefined);
  if (data) *data = nullptr;
  return napi_ok;
}

napi_status napi_get_value_uint32(napi_env env, napi_value value, uint32_t* result) {
  if (napi_status s = enter(env, "napi_get_value_uint32")) return s;
  if (value->kind != napi_value__::Number) {
    // Two runtimes in one: the strict one refuses a value that is not a number, the coercing one
    // succeeds with 0, so callers that skip a type check are found out.
    if (!env->coercing_uint32) return napi_number_expected;
    *result = 0;
    return napi_ok;
  }
  *result = static_cast<uint32_t>(static_cast<int64_t>(value->number));
  return napi_ok;
}

napi_status napi_coerce_to_bool(napi_env env, napi_value value, napi_value* result) {
  if (napi_status s = enter(env, "napi_coerce_to_bool")) return s;
  bool truthy = true;
  switch (value->kind) {
    case napi_value__::Undefined:
    case napi_value__::Null: truthy = false; break;
    case napi_value__::Boolean:
    // NaN is the one number unequal to itself, so the second comparison makes it falsy along with
    // zero.
    case napi_value__::Number: truthy = value->number != 0 && value->number == value->number; break;
    case napi_value__::String: truthy = !value->text.empty(); break;
    // Objects, arrays, functions and the other kinds not listed are truthy, even when empty.
    default: break;
  }
  *result = env->make(napi_value__::Boolean);
  (*result)->number = truthy ? 1 : 0;
  return napi_ok;
}

napi_status napi_get_value_bool(napi_env env, napi_value value, bool* result) {
  if (napi_status s = enter(env, "napi_get_value_bool")) return s;
  if (value->kind != napi_value__::Boolean) return napi_boolean_expected;
  *result = value->number != 0;
  return napi_ok;
}

// A Buffer is an object holding the bytes as its text.
napi_status napi_create_buffer_copy(napi_env env, size_t length, const void* data, void** result_data,
                                    napi_value* result) {
  if (napi_status s = enter(env, "napi_create_buffer_copy")) return s;
  *result = env->make(napi_value__::Object);
  (*result)->buffer = true;
  (*result)->text.assign(static_cast<const char*>(data), length);
  // Points into the value's own storage, so bytes written through it become the Buffer's content.
  if (result_data) *result_data = (*result)->text.data();
  return napi_ok;
}

napi_status napi_is_buffer(napi_env env, napi_value value, bool* result) {
  if (napi_status s = enter(env, "napi_is_buffer")) return s;
  *result = value->buffer;
  return napi_ok;
}

napi_status napi_get_buffer_info(napi_env env, napi_value value, void** data, size_t* length) {
  if (napi_status s = enter(env, "napi_get_buffer_info")) return s;
  // An object not created as a Buffer is refused, although its kind is the same.
  if (!value->buffer) return napi_invalid_arg;
  // Hands out the live bytes and not a copy; the pointer holds only while the value's text is left
  // unchanged.
  if (data) *data = value->text.data();
  if (length) *length = value->text.size();
  return napi_ok;
}

// The bytes are copied and the finalizer run at once, as if the Buffer had
// been collected straight away.
napi_status napi_create_external_buffer(napi_env env, size_t length, void* data, napi_finalize finalize_cb,
                                        void* finalize_hint, napi_value* result) {
  if (napi_status s = enter(env, "napi_create_external_buffer")) return s;
  *result = env->make(napi_value__::Object);
  (*result)->buffer = true;
  (*result)->text.assign(static_cast<const char*>(data), length);
  // Must follow the copy above, since the finalizer may free the caller's bytes. It gets the
  // original pointer, and a caller that touches its data after this call will notice the early
  // release.
  if (finalize_cb) finalize_cb(env, data, finalize_hint);
  return napi_ok;
}

// As node: the bytes written with a terminating zero, `result` the length
// without it; without a buffer, the whole length.
napi_status napi_get_value_string_utf8(napi_env env, napi_value value, char* buf, size_t bufsize, size_t* result) {
  if (napi_status s = enter(env, "napi_get_value_string_utf8")) return s;
  if (value->kind != napi_value__::String) return napi_string_expected;
  if (buf == nullptr) {
    if (result) *result = value->text.size();
    return napi_ok;
  }
  // One byte is kept for the terminator: "hello" with a bufsize of 4 writes "hel" and a zero and
  // reports 3. A bufsize of 0 writes nothing at all, and testing for it first keeps the
  // subtraction from wrapping round.
  const size_t n = bufsize == 0 ? 0 : std::min(bufsize - 1, value->text.size());
  value->text.copy(buf, n);
  if (bufsize > 0) buf[n] = '\0';
  if (result) *result = n;
  return napi_ok;
}

napi_status napi_get_named_property(napi_env env, napi_value object, const char* utf8name, napi_value* result) {
  if (napi_status s = enter(env, "napi_get_named_property")) return s;
  // A missing property is not an error: the caller gets a fresh Undefined with napi_ok, never a
  // null handle.
  napi_value found = object->get(utf8name);
  *result = found ? found : env->make(napi_value__::Undefined);
  return napi_ok;
}

napi_status napi_get_property(napi_env env, napi_value object, napi_value key, napi_value* result) {
  if (napi_status s = enter(env, "napi_get_property")) return s;
  napi_value found = object->get(key->text);
  *result = found ? found : env->make(napi_value__::Undefined);
  return napi_ok;
}

napi_status napi_get_property_names(napi_env env, napi_value object, napi_value* result) {
  if (napi_status s = enter(env, "napi_get_property_names")) return s;
  *result = env->make(napi_value__::Array);
  // Names come out in insertion order as new string values, made without adding to the string call
  // count.
  for (const auto& [k, v] : object->properties) (*result)->elements.push_back(env->string(k));
  return napi_ok;
}

napi_status napi_is_array(napi_env env, napi_value value, bool* result) {
  if (napi_status s = enter(env, "napi_is_array")) return s;
  *result = value->kind == napi_value__::Array;
  return napi_ok;
}

napi_status napi_get_array_length(napi_env env, napi_value value, uint32_t* result) {
  if (napi_status s = enter(env, "napi_get_array_length")) return s;
  // Only real arrays have a length here; the result is left untouched on refusal.
  if (value->kind != napi_value__::Array) return napi_array_expected;
  *result = static_cast<uint32_t>(value->elements.size());
  return napi_ok;
}

// Both an index past the end and a slot that was never set give Undefined with napi_ok.
napi_status napi_get_element(napi_env env, napi_value object, uint32_t index, napi_value* result) {
  if (napi_status s = enter(env, "napi_get_element")) return s;
  *result = index < object->elements.size() && object->elements[index] ? object->elements[index]
                                                                       : env->make(napi_value__::Undefined);
  return napi_ok;
}

napi_status napi_get_boolean(napi_env env, bool value, napi_value* result) {
  if (napi_status s = enter(env, "napi_get_boolean")) return s;
  *result = env->make(napi_value__::Boolean);
  (*result)->number = value ? 1 : 0;
  return napi_ok;
}

// The error's parts are made directly, so only this one call is counted. The new error replaces
// one that is already pending.
napi_status napi_throw_type_error(napi_env env, const char* code, const char* msg) {
  if (napi_status s = enter(env, "napi_throw_type_error")) return s;
  napi_value error = env->make(napi_value__::Error);
  set(error, "message", env->string(msg));
  set(error, "name", env->string("TypeError"));
  if (code) set(error, "code", env->string(code));
  env->pending = error;
  return napi_ok;
}

// Only stores the pointer and its finalizer; the finalizer waits for teardown, as there is no
// garbage collection here.
napi_status napi_create_external(napi_env env, void* data, napi_finalize finalize_cb, void* finalize_hint,
                                 napi_value* result) {
  if (napi_status s = enter(env, "napi_create_external")) return s;
  *result = env->make(napi_value__::External);
  (*result)->external = data;
  (*result)->external_finalize = finalize_cb;
  (*result)->external_hint = finalize_hint;
  return napi_ok;
}

napi_status napi_get_value_external(napi_env env, napi_value value, void** result) {
  if (napi_status s = enter(env, "napi_get_value_external")) return s;
  if (value->kind != napi_value__::External) return napi_invalid_arg;
  *result = value->external;
  return napi_ok;
}

napi_status napi_type_tag_object(napi_env env, napi_value value, const napi_type_tag* tag) {
  if (napi_status s = enter(env, "napi_type_tag_object")) return s;
  // A value takes one tag for life; a second attempt is refused and the first tag stays.
  if (value->tag) return napi_invalid_arg;
  value->tag = *tag;
  return napi_ok;
}

// Both 64-bit halves must match. An untagged value gives false with napi_ok, not an error status.
napi_status napi_check_object_type_tag(napi_env env, napi_value value, const napi_type_tag* tag, bool* result) {
  if (napi_status s = enter(env, "napi_check_object_type_tag")) return s;
  *result = value->tag && value->tag->lower == tag->lower && value->tag->upper == tag->upper;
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
    // Arrays, dates, errors, promises and Buffers all count as objects, as with typeof in
    // JavaScript.
    default: *result = napi_object; break;
  }
  return napi_ok;
}

napi_status napi_is_exception_pending(napi_env env, bool* result) {
  if (napi_status s = enter(env, "napi_is_exception_pending")) return s;
  *result = env->pending != nullptr;
  return napi_ok;
}

// Uses the plain entry check, since it has to work while an exception is pending. With none
// pending it gives Undefined, so callers cannot tell that case by a null handle.
napi_status napi_get_and_clear_last_exception(napi_env env, napi_value* result) {
  if (napi_status s = enter(env, "napi_get_and_clear_last_exception")) return s;
  *result = env->pending ? env->pending : env->make(napi_value__::Undefined);
  env->pending = nullptr;
  return napi_ok;
}

// Any value can be thrown, not only an Error, and it takes the place of one already pending.
napi_status napi_throw(napi_env env, napi_value error) {
  if (napi_status s = enter(env, "napi_throw")) return s;
  env->pending = error;
  return napi_ok;
}

napi_status napi_throw_error(napi_env env, const char* code, const char* msg) {
  if (napi_status s = enter(env, "napi_throw_error")) return s;
  napi_value error = env->make(napi_value__::Error);
  set(error, "message", env->string(msg));
  // Without a code the error has no such property at all, so a lookup finds nothing instead of
  // empty text.
  if (code) set(error, "code", env->string(code));
  env->pending = error;
  return napi_ok;
}

// Only builds the error; nothing is pending until it is thrown. The given handles are stored as
// they are, not copied.
napi_status napi_create_error(napi_env env, napi_value code, napi_value msg, napi_value* result) {
  if (napi_status s = enter(env, "napi_create_error")) return s;
  *result = env->make(napi_value__::Error);
  set(*result, "message", msg);
  if (code) set(*result, "code", code);
  return napi_ok;
}

// The deferred is allocated here and freed when the promise is settled, so each one has to be
// resolved or rejected.
napi_status napi_create_promise(napi_env env, napi_deferred* deferred, napi_value* promise) {
  if (napi_status s = enter(env, "napi_create_promise")) return s;
  *promise = env->make(napi_value__::Promise);
  *deferred = new napi_deferred__{*promise};
  return napi_ok;
}

namespace {

// Shared end of resolving and rejecting. A failed or refused call returns before touching
// anything, so the promise stays pending and the deferred can still be used for another attempt.
napi_status conclude(napi_env env, const char* function, napi_deferred deferred, napi_value value,
                     napi_value__::State state) {
  if (napi_status s = enter_preamble(env, function)) return s;
  if (deferred->promise->state != napi_value__::Pending) throw std::logic_error("a promise settled twice");
  deferred->promise->state = state;
  deferred->promise->result = value;
  // Settling uses up the deferred, as in the real API; the promise itself lives on in the
  // environment's heap, where tests read its state and result.
  delete deferred;
  return napi_ok;
}

}  // namespace

napi_status napi_resolve_deferred(napi_env env, napi_deferred deferred, napi_value resolution) {
  return conclude(env, "napi_resolve_deferred", deferred, resolution, napi_value__::Resolved);
}

napi_status napi_reject_deferred(napi_env env, napi_deferred deferred, napi_value rejection) {
  return conclude(env, "napi_reject_deferred", deferred, rejection, napi_value__::Rejected);
}

napi_status napi_create_async_work(napi_env env, napi_value, napi_value, napi_async_execute_callback execute,
                                   napi_async_complete_callback complete, void* data, napi_async_work* result) {
  if (napi_status s = enter(env, "napi_create_async_work")) return s;
  // The environment keeps ownership for its whole life, so the raw pointer handed out stays valid
  // even after the work is deleted.
  env->works.push_back(std::make_unique<napi_async_work__>(napi_async_work__{execute, complete, data}));
  *result = env->works.back().get();
  return napi_ok;
}

// Nothing starts here: execute runs only when the test calls run_queued, which lets a test look at
// the state in between.
napi_status napi_queue_async_work(node_api_basic_env env, napi_async_work work) {
  if (napi_status s = enter(env, "napi_queue_async_work")) return s;
  env->queued.push_back(work);
  return napi_ok;
}

napi_status napi_delete_async_work(napi_env env, napi_async_work work) {
  if (napi_status s = enter(env, "napi_delete_async_work")) return s;
  if (work->deleted) throw std::logic_error("async work deleted twice");
  // Deletion only sets a mark and frees nothing, so a second deletion can be detected above
  // without reading freed memory.
  work->deleted = true;
  return napi_ok;
}

// The queue limit and the initial thread count are ignored: the queue has no bound, so a call to
// the function never reports it as full.
napi_status napi_create_threadsafe_function(napi_env env, napi_value, napi_value, napi_value, size_t, size_t,
                                            void* thread_finalize_data, napi_finalize thread_finalize_cb, void* context,
                                            napi_threadsafe_function_call_js call_js_cb,
                                            napi_threadsafe_function* result) {
  if (napi_status s = enter(env, "napi_create_threadsafe_function")) return s;
  auto f = std::make_unique<napi_threadsafe_function__>();
  f->call_js = call_js_cb;
  f->finalize = thread_finalize_cb;
  f->finalize_data = thread_finalize_data;
  f->context = context;
  *result = f.get();
  // Moving the owning pointer does not move the object, so the handle already given out remains
  // valid.
  env->tsfns.push_back(std::move(f));
  return napi_ok;
}

// Called from other threads: counts no call, fails no call.
napi_status napi_call_threadsafe_function(napi_threadsafe_function func, void* data,
                                          napi_threadsafe_function_call_mode) {
  // The function's own mutex is all that is taken; the environment's counters have no lock and are
  // left alone. A refused call does not keep the data, which remains the caller's to release, and
  // the tally lets a test detect calls made after closing.
  std::lock_guard lock(func->mutex);
  if (func->closing) {
    ++func->calls_after_close;
    return napi_closing;
  }
  func->queue.push_back(data);
  // Wakes a deliver_calls that is waiting for the first entry.
  func->called.notify_all();
  return napi_ok;
}

napi_status napi_ref_threadsafe_function(node_api_basic_env env, napi_threadsafe_function func) {
  if (napi_status s = enter(env, "napi_ref_threadsafe_function")) return s;
  // A flag and not a count, as in node: two refs are undone by one unref.
  func->refs = 1;
  return napi_ok;
}

napi_status napi_unref_threadsafe_function(node_api_basic_env env, napi_threadsafe_function func) {
  if (napi_status s = enter(env, "napi_unref_threadsafe_function")) return s;
  func->refs = 0;
  return napi_ok;
}

// Setting new data replaces the old without running its finalizer. The hint is not kept, and
// teardown passes null in its place.
napi_status napi_set_instance_data(node_api_basic_env env, void* data, napi_finalize finalize_cb, void*) {
  if (napi_status s = enter(env, "napi_set_instance_data")) return s;
  env->instance_data = data;
  env->instance_finalize = finalize_cb;
  return napi_ok;
}

napi_status napi_get_instance_data(node_api_basic_env env, void** data) {
  if (napi_status s = enter(env, "napi_get_instance_data")) return s;
  *data = env->instance_data;
  return napi_ok;
}

// Hooks are kept in the order added, and teardown runs them backwards with the argument given
// here.
napi_status napi_add_env_cleanup_hook(node_api_basic_env env, napi_cleanup_hook fun, void* arg) {
  if (napi_status s = enter(env, "napi_add_env_cleanup_hook")) return s;
  env->cleanup_hooks.emplace_back(fun, arg);
  return napi_ok;
}

// Throws where node would end the process, so a fatal error fails one test and not the whole run.
// The lengths are ignored, so both texts must end in a zero byte.
void napi_fatal_error(const char* location, size_t, const char* message, size_t) {
  throw std::logic_error(std::string(location) + ": " + message);
}

}  // extern "C"
