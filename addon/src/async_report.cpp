#include "async_report.hpp"

#include <cstddef>
#include <exception>
#include <utility>

#include "window_timer.hpp"

namespace system_info_node {

namespace {

// What one environment's promise calls share. Touched on its own thread only.
struct EnvState {
  napi_threadsafe_function back = nullptr;  // from the timer to this thread
  std::size_t waiting = 0;                  // calls in a window; `back` is ref'd while any
  bool closing = false;
};

// Each holder (the instance data, the cleanup hook, the thread-safe
// function's finalizer, every call) keeps the state alive: Node-API gives no
// order among them at teardown.
using State = std::shared_ptr<EnvState>;

// One promise call in flight. One stage owns it at a time, so its fields need no lock: the
// threadpool touches report and failure only between queueing and completion.
struct Job {
  State state;
  std::unique_ptr<AsyncReport> report;
  napi_deferred deferred = nullptr;
  napi_async_work work = nullptr;
  std::optional<AddonError> failure;  // of the last execute step
};

const char* const kClosing = "The environment closed before the report was ready";

// A deferred is consumed by the first settle that gets past Node-API's checks,
// whatever its outcome: it is never settled twice.
void settle(napi_env env, napi_deferred deferred, JsResult result) {
  // A failed settle has no caller left to hear of it.
  if (result.ok()) {
    static_cast<void>(napi_resolve_deferred(env, deferred, result.value()));
    return;
  }
  static_cast<void>(napi_reject_deferred(env, deferred, rejection_value(env, result.error())));
}

void reject(napi_env env, Job& job, AddonError error) { settle(env, job.deferred, std::move(error)); }

// Runs off the environment's thread, where no JavaScript error can be made, so a C++ exception is
// kept as plain data in the job and complete_job turns it into the rejection.
void execute_job(napi_env, void* data) {
  Job& job = *static_cast<Job*>(data);
  try {
    job.report->execute();
    job.failure.reset();
  } catch (const std::exception& e) {
    job.failure.emplace(napi_generic_failure, e.what());
  } catch (...) {
    job.failure.emplace(napi_generic_failure, "unexpected native failure");
  }
}

// Declared ahead because the steps form a cycle: queue names complete_job, which can reach
// wait_window, whose job comes back to queue.
void complete_job(napi_env env, napi_status status, void* data);

void queue(napi_env env, std::unique_ptr<Job> job) {
  napi_value name;
  napi_status status = napi_create_string_utf8(env, "hostprobe", NAPI_AUTO_LENGTH, &name);
  if (status == napi_ok)
    status = napi_create_async_work(env, nullptr, name, execute_job, complete_job, job.get(), &job->work);
  if (status != napi_ok)
    return reject(env, *job, AddonError(status, "Failed to create the report's asynchronous work"));
  status = napi_queue_async_work(env, job->work);
  if (status != napi_ok) {
    static_cast<void>(napi_delete_async_work(env, job->work));  // the rejection below is the news
    return reject(env, *job, AddonError(status, "Failed to queue the report's asynchronous work"));
  }
  static_cast<void>(job.release());  // complete_job takes it back
}

void back_from_window(napi_env env, napi_value, void*, void* data) {
  std::unique_ptr<Job> job(static_cast<Job*>(data));
  // No environment: the function is being torn down with this call queued.
  if (env == nullptr) return;
  EnvState& s = *job->state;
  // Unref fails only on a function already gone, which then holds nothing open.
  if (--s.waiting == 0) static_cast<void>(napi_unref_threadsafe_function(env, s.back));
  if (s.closing) return reject(env, *job, AddonError(napi_closing, kClosing));
  queue(env, std::move(job));
}

// Takes back the jobs still parked in the timer, which would otherwise hold a function that no
// longer exists, and rejects them. The drop needs the old handle, so back is cleared last.
void finalize_back(napi_env env, void* data, void*) {
  std::unique_ptr<State> state(static_cast<State*>(data));
  EnvState& s = **state;
  s.closing = true;
  for (void* waiting : WindowTimer::instance().drop(s.back)) {
    std::unique_ptr<Job> job(static_cast<Job*>(waiting));
    reject(env, *job, AddonError(napi_closing, kClosing));
  }
  s.back = nullptr;
}

napi_status make_back(napi_env env, const State& state) {
  napi_value name;
  napi_status status = napi_create_string_utf8(env, "hostprobe window", NAPI_AUTO_LENGTH, &name);
  if (status != napi_ok) return status;
  auto holder = std::make_unique<State>(state);
  status = napi_create_threadsafe_function(env, nullptr, nullptr, name, 0, 1, holder.get(), finalize_back, nullptr,
                                           back_from_window, &state->back);
  if (status != napi_ok) return status;
  static_cast<void>(holder.release());  // finalize_back takes it back
  // Only a call in its window holds the process open.
  return napi_unref_threadsafe_function(env, state->back);
}

void wait_window(napi_env env, std::unique_ptr<Job> job, AsyncReport::Clock::time_point end) {
  EnvState& s = *job->state;
  if (s.back == nullptr)
    if (napi_status status = make_back(env, job->state); status != napi_ok)
      return reject(env, *job, AddonError(status, "Failed to create the measuring window's thread-safe function"));
  // Ref fails only on a function already gone, whose finalizer rejects the job.
  if (s.waiting == 0) static_cast<void>(napi_ref_threadsafe_function(env, s.back));
  try {
    WindowTimer::instance().add(end, s.back, job.get());
  } catch (const std::exception& e) {
    if (s.waiting == 0) static_cast<void>(napi_unref_threadsafe_function(env, s.back));  // the rejection is the news
    return reject(env, *job, AddonError(napi_generic_failure, e.what()));
  }
  ++s.waiting;
  static_cast<void>(job.release());  // back_from_window takes it back
}

void complete_job(napi_env env, napi_status status, void* data) {
  std::unique_ptr<Job> job(static_cast<Job*>(data));
  // The work has run; a failed delete leaves nothing to report to.
  static_cast<void>(napi_delete_async_work(env, job->work));
  job->work = nullptr;
  if (job->state->closing) return reject(env, *job, AddonError(napi_closing, kClosing));
  if (status != napi_ok) return reject(env, *job, AddonError(status, "The report's asynchronous work did not run"));
  if (job->failure) return reject(env, *job, std::move(*job->failure));
  if (auto end = job->report->window_end()) return wait_window(env, std::move(job), *end);
  settle(env, job->deferred, job->report->convert(env));
}

// From here on, jobs that complete or return from a window are rejected rather than carried on.
// The hook frees just its own reference; the other holders keep the state alive.
void close_environment(void* data) {
  std::unique_ptr<State> state(static_cast<State*>(data));
  (*state)->closing = true;
}

void delete_instance_state(napi_env, void* data, void*) { delete static_cast<State*>(data); }

}  // namespace

napi_status prepare_environment(napi_env env) {
  auto state = std::make_shared<EnvState>();
  auto hook = std::make_unique<State>(state);
  napi_status status = napi_add_env_cleanup_hook(env, close_environment, hook.get());
  if (status != napi_ok) return status;
  static_cast<void>(hook.release());  // close_environment takes it back
  auto instance = std::make_unique<State>(state);
  status = napi_set_instance_data(env, instance.get(), delete_instance_state, nullptr);
  if (status == napi_ok) static_cast<void>(instance.release());  // delete_instance_state takes it back
  return status;
}

napi_value start_report(napi_env env, std::unique_ptr<AsyncReport> report) {
  void* data = nullptr;
  napi_status status = napi_get_instance_data(env, &data);
  // Null instance data means prepare_environment did not run, and the dereference below would
  // crash; it is reported as a failure instead.
  if (status == napi_ok && data == nullptr) status = napi_generic_failure;
  if (status != napi_ok) {
    throw_error(env, AddonError(status, "Failed to find the environment's promise state"));
    return nullptr;
  }
  auto job = std::make_unique<Job>();
  job->state = *static_cast<State*>(data);
  job->report = std::move(report);
  napi_value promise;
  status = napi_create_promise(env, &job->deferred, &promise);
  if (status != napi_ok) {
    throw_error(env, AddonError(status, "Failed to create a promise"));
    return nullptr;
  }
  // A failure in here rejects the promise just made, so the promise is returned either way.
  queue(env, std::move(job));
  return promise;
}

// Needs no job, no shared state and no threadpool, because the result is known before the call.
napi_value settled_promise(napi_env env, JsResult result) {
  napi_deferred deferred;
  napi_value promise;
  napi_status status = napi_create_promise(env, &deferred, &promise);
  if (status != napi_ok) {
    throw_error(env, AddonError(status, "Failed to create a promise"));
    return nullptr;
  }
  settle(env, deferred, std::move(result));
  return promise;
}

napi_status ensure_environment(napi_env env) {
  void* data = nullptr;
  const napi_status status = napi_get_instance_data(env, &data);
  if (status != napi_ok || data != nullptr) return status;
  return prepare_environment(env);
}

}  // namespace system_info_node
