// Waiting on a context of one's own: an answer that comes, one that never does, and the
// caller's loop kept still meanwhile.
#include "platform/private_context.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>

namespace corvane::platform {
namespace {

using namespace std::chrono_literals;

gboolean set_flag(gpointer flag) {
  *static_cast<bool*>(flag) = true;
  return G_SOURCE_REMOVE;
}

// An idle source on `context` that sets `flag` when it runs.
GSourcePtr flag_setter(GMainContext* context, bool& flag) {
  GSourcePtr idle(g_idle_source_new());
  g_source_set_callback(idle.get(), set_flag, &flag, nullptr);
  g_source_attach(idle.get(), context);
  return idle;
}

struct WaitCase {
  const char* name;
  bool answer_comes;  // an answer is queued on the private context
  std::chrono::milliseconds deadline_in;
  bool done;
};
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

class PrivateContextWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(PrivateContextWait, DispatchesOnlyItsOwnSources) {
  const auto& c = GetParam();
  bool caller_source_ran = false;
  GSourcePtr caller_source = flag_setter(g_main_context_default(), caller_source_ran);

  bool answered = false;
  bool done = false;
  {
    PrivateContext context;
    GMainContext* own = g_main_context_get_thread_default();
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own, g_main_context_default());
    GSourcePtr answer;
    if (c.answer_comes) answer = flag_setter(own, answered);
    done = context.run_until([&] { return answered; },
                             std::chrono::steady_clock::now() + c.deadline_in);
    if (answer) g_source_destroy(answer.get());
  }
  g_source_destroy(caller_source.get());

  EXPECT_EQ(done, c.done);
  EXPECT_EQ(answered, c.done);
  EXPECT_FALSE(caller_source_ran) << "the caller's loop ran during the wait";
  EXPECT_EQ(g_main_context_get_thread_default(), nullptr) << "the context stayed pushed";
}

INSTANTIATE_TEST_SUITE_P(Cases, PrivateContextWait,
                         ::testing::Values(WaitCase{"AnswerInTime", true, 60s, true},
                                           WaitCase{"NoAnswer", false, 50ms, false},
                                           WaitCase{"DeadlineAlreadyPast", true, -1s, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane::platform
