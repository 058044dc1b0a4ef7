#pragma once

// A small in-memory stand-in for the Node-API functions the binding layer
// calls. Any call can be made to fail: `fail("napi_set_property", 3, napi_generic_failure)`
// fails the third call of napi_set_property with that status.

#include <node_api.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct napi_value__ {
  enum Kind {
    Undefined,
    Null,
    Boolean,
    Number,
    String,
    Symbol,
    Object,
    Array,
    Date,
    Function,
    External,
    BigInt,
    Error,
    Promise
  };
  enum State { Pending, Resolved, Rejected };
  Kind kind = Undefined;
  double number = 0;                                           // Number, Date's time value
  std::string text;                                            // String; Function's name; a Buffer's bytes
  bool buffer = false;                                         // an Object that is a Buffer
  std::vector<std::pair<std::string, napi_value>> properties;  // Object, Error, Function, in definition order
  std::vector<napi_value> elements;                            // Array
  std::vector<std::string> hidden;                             // the properties defined non-enumerable
  napi_callback callback = nullptr;
  State state = Pending;        // Promise
  napi_value result = nullptr;  // Promise, once settled
  void* external = nullptr;     // External's data, finalized at teardown
  napi_finalize external_finalize = nullptr;
  void* external_hint = nullptr;
  std::optional<napi_type_tag> tag;

  // The property's value, or nullptr.
  napi_value get(const std::string& key) const;
};

struct napi_deferred__ {
  napi_value promise;
};

struct napi_async_work__ {
  napi_async_execute_callback execute;
  napi_async_complete_callback complete;
  void* data;
  bool deleted = false;
};

// Calls may come from any thread, as from node's.
struct napi_threadsafe_function__ {
  napi_threadsafe_function_call_js call_js;
  napi_finalize finalize;
  void* finalize_data;
  void* context;
  int refs = 1;  // ref'd, as node creates it
  std::mutex mutex;
  std::condition_variable called;
  std::deque<void*> queue;
  bool closing = false;
  int calls_after_close = 0;
};

struct napi_callback_info__ {
  std::vector<napi_value> args;
};

struct napi_env__ {
  std::deque<napi_value__> heap;
  std::map<std::string, int> calls;  // calls made so far, by function name
  struct Failure {
    std::string function;
    int nth;
    int status;
  };
  std::optional<Failure> failure;
  napi_value pending = nullptr;  // the pending exception
  std::deque<std::unique_ptr<napi_async_work__>> works;
  std::deque<napi_async_work> queued;  // queued, not yet run
  std::vector<std::unique_ptr<napi_threadsafe_function__>> tsfns;
  std::vector<std::pair<void (*)(void*), void*>> cleanup_hooks;
  void* instance_data = nullptr;
  napi_finalize instance_finalize = nullptr;
  bool torn_down = false;
  // napi_get_value_uint32 as Deno's: it coerces any value and succeeds
  // (to 0 here) instead of failing with napi_number_expected.
  bool coercing_uint32 = false;
  // Made-up statuses that the fake cannot express as napi_status are kept here.

  napi_value make(napi_value__::Kind kind);
  napi_value string(const std::string& s);
  napi_value number(double d);

  void fail(std::string function, int nth, int status) { failure = Failure{std::move(function), nth, status}; }
  // Runs each queued work as the threadpool and the loop would, until none
  // is left; returns how many ran.
  int run_queued();
  // Waits (up to a generous bound) for a call of a thread-safe function and
  // delivers every call queued by then; returns how many were delivered.
  int deliver_calls();
  // As node tears an environment down: cleanup hooks, then each thread-safe
  // function closed (queued calls handed back without an environment) and
  // finalized, then the externals, then the instance data.
  void teardown();
  int count(const std::string& function) const {
    auto it = calls.find(function);
    return it == calls.end() ? 0 : it->second;
  }
};

struct FakeEnv {
  napi_env__ state;
  napi_env env() { return &state; }
};
