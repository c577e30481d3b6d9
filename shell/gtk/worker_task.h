// Work that would hold every window if it ran on the main loop (decoding, copying tens of
// megabytes), run on GLib's worker threads with its outcome handed back to the main loop.
#pragma once

#include <gio/gio.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/result.h"

namespace corvane::shell::gtk {

// Runs `work` on a worker thread, then `finish` with its result on the main thread.
// `finish` (which holds the call's answer) never reaches the worker: it is kept aside and
// released on the main thread, so the web view's reply is never touched from elsewhere.
// `work` must not use anything that only the main thread may touch.
template <class T>
void run_on_worker(std::function<Result<T>()> work, std::function<void(Result<T>)> finish) {
  struct Job {
    std::function<Result<T>()> work;
    std::optional<Result<T>> result;
  };
  using Finish = std::function<void(Result<T>)>;
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* done, gpointer data) {
        std::unique_ptr<Finish> finish(static_cast<Finish*>(data));
        auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(done)));
        try {
          (*finish)(job->result ? std::move(*job->result) : Result<T>(error("internal error")));
        } catch (...) {
          // Nothing may be thrown into GLib; an answer that could not be sent is lost.
        }
      },
      new Finish(std::move(finish)));
  g_task_set_task_data(task, new Job{std::move(work), std::nullopt},
                       [](gpointer data) { delete static_cast<Job*>(data); });
  g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    try {
      job->result.emplace(job->work());
    } catch (const std::exception& e) {
      job->result.emplace(error(std::string("internal error: ") + e.what()));
    } catch (...) {
      job->result.emplace(error("internal error"));
    }
    // The work's own captures go here, on the worker, not later on the main loop.
    job->work = nullptr;
    g_task_return_boolean(task, TRUE);
  });
  g_object_unref(task);
}

}  // namespace corvane::shell::gtk
