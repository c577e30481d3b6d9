#include "native/main_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_shell.h"

namespace corvane::native {
namespace {

using testing::FakeWindow;
using Kind = shell::WindowEventKind;

TEST(MainWindowEvent, OnlyClosingTheWindowMainHidesItInstead) {
  struct Case {
    const char* label;
    Kind kind;
    bool hides;
  };
  const Case cases[] = {
      {"main", Kind::CloseRequested, true},  {"mainx", Kind::CloseRequested, false},
      {"Main", Kind::CloseRequested, false}, {"call-1", Kind::CloseRequested, false},
      {"", Kind::CloseRequested, false},     {"main", Kind::Destroyed, false},
      {"main", Kind::Focused, false},        {"main", Kind::Unfocused, false},
      {"main", Kind::Resized, false},        {"main", Kind::Moved, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " " + std::to_string(static_cast<int>(c.kind)));
    FakeWindow window(c.label);
    shell::WindowEvent event(c.kind);
    on_main_window_event(window, event);
    EXPECT_EQ(event.close_prevented(), c.hides);
    EXPECT_EQ(window.calls,
              c.hides ? std::vector<std::string>{"hide"} : std::vector<std::string>{});
  }
}

TEST(MainWindowEvent, CloseStaysCancelledWhenHidingFails) {
  FakeWindow window("main");
  window.fail_all = true;
  shell::WindowEvent event(Kind::CloseRequested);
  on_main_window_event(window, event);
  EXPECT_TRUE(event.close_prevented());
  EXPECT_EQ(window.calls, std::vector<std::string>{"hide"});
}

}  // namespace
}  // namespace corvane::native
