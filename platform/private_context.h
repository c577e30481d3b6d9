// Waiting on the calling thread for asynchronous answers without running its event loop.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

#include "platform/glib_ptr.h"

namespace corvane::platform {

// While it lives, a main context of its own is the calling thread's default: the
// asynchronous calls started meanwhile (GDBus calls, signal subscriptions) answer on it
// alone, and the sources of the caller's loop wait until it is gone. Whatever is still
// pending on it when it goes is never dispatched, so callers wait for every call whose
// callback points at their own state.
class PrivateContext {
 public:
  PrivateContext();
  ~PrivateContext();
  PrivateContext(const PrivateContext&) = delete;
  PrivateContext& operator=(const PrivateContext&) = delete;

  // Dispatches this context's sources until `done` holds or the deadline passes; gives
  // whether `done` holds. A deadline already past still checks `done` once.
  bool run_until(const std::function<bool()>& done, std::chrono::steady_clock::time_point deadline);

 private:
  GMainContextPtr context_;
};

}  // namespace corvane::platform
