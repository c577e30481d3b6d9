/*
 * Makes a new GMainContext the thread default for the object's lifetime. It dispatches that
 * context until a predicate holds or a deadline passes, using a one-shot timeout source that sets
 * a flag.
 */
#include "platform/private_context.h"

#include <algorithm>
#include <limits>

namespace corvane::platform {

namespace {

gboolean note_expired(gpointer expired) {
  *static_cast<bool*>(expired) = true;
  return G_SOURCE_REMOVE;
}

guint milliseconds_until(std::chrono::steady_clock::time_point deadline) {
  auto left =
      std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  // Rounds up, so 0.2 ms left waits 1 ms instead of none; a deadline already past clamps to 0, and
  // a very long one to the largest guint.
  return static_cast<guint>(std::clamp<std::chrono::milliseconds::rep>(
      left.count(), 0, std::numeric_limits<guint>::max()));
}

}  // namespace

PrivateContext::PrivateContext() : context_(g_main_context_new()) {
  g_main_context_push_thread_default(context_.get());
}

PrivateContext::~PrivateContext() { g_main_context_pop_thread_default(context_.get()); }

bool PrivateContext::run_until(const std::function<bool()>& done,
                               std::chrono::steady_clock::time_point deadline) {
  if (done()) return true;
  const guint left = milliseconds_until(deadline);
  // With no time left, the one check above is the answer, and nothing is dispatched.
  if (left == 0) return false;
  bool expired = false;
  GSourcePtr timer(g_timeout_source_new(left));
  g_source_set_callback(timer.get(), note_expired, &expired, nullptr);
  g_source_attach(timer.get(), context_.get());
  while (!done() && !expired) g_main_context_iteration(context_.get(), TRUE);
  // Detaches the timer so it cannot fire later into `expired`, a local that is about to go.
  g_source_destroy(timer.get());
  return done();
}

}  // namespace corvane::platform
