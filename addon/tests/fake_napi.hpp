#pragma once

// A small in-memory stand-in for the Node-API functions the binding layer
// calls. Any call can be made to fail: `fail("napi_set_property", 3, napi_generic_failure)`
// fails the third call of napi_set_property with that status.

#include <node_api.h>

#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct napi_value__ {
  enum Kind { Undefined, Null, Boolean, Number, String, Symbol, Object, Array, Date, Function, External, BigInt, Error };
  Kind kind = Undefined;
  double number = 0;  // Number, Date's time value
  std::string text;   // String; Function's name
  std::vector<std::pair<std::string, napi_value>> properties;  // Object, Error, Function, in definition order
  std::vector<napi_value> elements;                            // Array
  napi_callback callback = nullptr;

  // The property's value, or nullptr.
  napi_value get(const std::string& key) const;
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
  // Made-up statuses that the fake cannot express as napi_status are kept here.

  napi_value make(napi_value__::Kind kind);
  napi_value string(const std::string& s);
  napi_value number(double d);

  void fail(std::string function, int nth, int status) { failure = Failure{std::move(function), nth, status}; }
  int count(const std::string& function) const {
    auto it = calls.find(function);
    return it == calls.end() ? 0 : it->second;
  }
};

struct FakeEnv {
  napi_env__ state;
  napi_env env() { return &state; }
};
