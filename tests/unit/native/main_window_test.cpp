/*
 * Tests the main window's close and reachability rules through a fake app and fake windows that
 * record each request made to them. Only a close request on the window labelled exactly main is
 * prevented: it hides the window when a tray icon is shown and otherwise minimises it. A close of
 * an already minimised main window with no icon asks the app to exit with 0. MainWindowEvents
 * keeps state between events, remembering its own minimise where the window cannot report it,
 * until a Focused event clears that; keep_main_window_reachable brings a hidden main window back
 * minimised and leaves other windows alone.
 */
#include "native/main_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_shell.h"
#include "test_record.h"

namespace corvane::native {
namespace {

using testing::FakeApp;
using testing::FakeWindow;
using testing::test_record;
using Kind = shell::WindowEventKind;

// The label must equal main exactly, case included, and only CloseRequested counts; Destroyed and
// the other kinds pass through with no request.
TEST(MainWindowEvent, OnlyClosingTheWindowMainHidesItInstead) {
  MainWindowEvents on_main_window_event;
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
    FakeApp app(test_record());
    FakeWindow window(c.label);
    shell::WindowEvent event(c.kind);
    on_main_window_event(app, window, event);
    EXPECT_EQ(event.close_prevented(), c.hides);
    EXPECT_EQ(window.calls,
              c.hides ? std::vector<std::string>{"hide"} : std::vector<std::string>{});
  }
}

// fail_all makes every window request fail; the close stays prevented anyway, so a failed hide
// never lets the main window close.
TEST(MainWindowEvent, CloseStaysCancelledWhenHidingFails) {
  MainWindowEvents on_main_window_event;
  for (bool icon_shown : {true, false}) {
    SCOPED_TRACE(icon_shown ? "icon shown" : "no icon");
    FakeApp app(test_record());
    app.icon_shown = icon_shown;
    FakeWindow window("main");
    window.fail_all = true;
    shell::WindowEvent event(Kind::CloseRequested);
    on_main_window_event(app, window, event);
    EXPECT_TRUE(event.close_prevented());
    // Exactly one request is made either way, with no second attempt after the first one fails.
    EXPECT_EQ(window.calls, std::vector<std::string>{icon_shown ? "hide" : "minimize"});
  }
}

TEST(MainWindowEvent, WithoutAShownTrayIconCloseMinimisesSoTheWindowStaysReachable) {
  MainWindowEvents on_main_window_event;
  FakeApp app(test_record());
  FakeWindow window("main");
  app.icon_shown = false;
  shell::WindowEvent first(Kind::CloseRequested);
  // Minimising rather than hiding keeps the window visible while no icon is there to bring it
  // back.
  on_main_window_event(app, window, first);
  EXPECT_TRUE(first.close_prevented());
  EXPECT_TRUE(window.visible);
  EXPECT_TRUE(window.minimized);

  // Once an icon is shown again, close hides as usual.
  app.icon_shown = true;
  shell::WindowEvent second(Kind::CloseRequested);
  on_main_window_event(app, window, second);
  EXPECT_TRUE(second.close_prevented());
  EXPECT_FALSE(window.visible);
  // The call list records both requests in order: the first close minimised, the second hid.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"minimize", "hide"}));

  // Neither close asked the app to exit, since the window was on screen the first time and an icon
  // was shown the second.
  EXPECT_TRUE(app.exit_requests.empty());

  // Other windows close for good whether an icon is shown or not.
  FakeWindow other("call-1");
  app.icon_shown = false;
  shell::WindowEvent third(Kind::CloseRequested);
  on_main_window_event(app, other, third);
  EXPECT_FALSE(third.close_prevented());
  EXPECT_TRUE(other.calls.empty());
}

// Each row gets a fresh MainWindowEvents, so no close is remembered from a previous row and only
// the window's own minimised flag decides.
TEST(MainWindowEvent, WithoutAShownTrayIconClosingTheMinimisedWindowQuits) {
  struct Case {
    const char* why;
    bool icon_shown;
    bool minimized;
    bool quits;
  };
  const Case cases[] = {
      {"no icon, minimised: the only way out", false, true, true},
      {"no icon, on screen: minimised first", false, false, false},
      {"icon shown, minimised: hidden, the tray has Sair", true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    MainWindowEvents on_main_window_event;
    FakeApp app(test_record());
    app.icon_shown = c.icon_shown;
    FakeWindow window("main");
    window.minimized = c.minimized;
    shell::WindowEvent event(Kind::CloseRequested);
    on_main_window_event(app, window, event);
    EXPECT_TRUE(event.close_prevented());
    EXPECT_EQ(app.exit_requests, c.quits ? std::vector<int>{0} : std::vector<int>{});
  }
}

// fail_queries makes state queries fail, so the hook cannot ask whether the window is minimised
// and relies on remembering that it minimised it.
TEST(MainWindowEvent, WhereTheWindowCannotTellItIsMinimisedTheHookRemembersItsOwnClose) {
  // As on a Wayland compositor, which keeps a window's minimised state to itself.
  FakeApp app(test_record());
  app.icon_shown = false;
  FakeWindow window("main");
  window.fail_queries = true;
  MainWindowEvents on_main_window_event;
  auto event = [&](Kind kind) {
    shell::WindowEvent e(kind);
    on_main_window_event(app, window, e);
    return e.close_prevented();
  };

  EXPECT_TRUE(event(Kind::CloseRequested));
  EXPECT_TRUE(app.exit_requests.empty());
  // Brought back and focused: the next close only minimises again.
  EXPECT_FALSE(event(Kind::Focused));
  EXPECT_TRUE(event(Kind::CloseRequested));
  EXPECT_TRUE(app.exit_requests.empty());
  // Closed while still minimised by that close: the person wants it gone.
  EXPECT_TRUE(event(Kind::CloseRequested));
  EXPECT_EQ(app.exit_requests, std::vector<int>{0});
  // The quitting close makes no window request, so only the two minimises appear.
  EXPECT_EQ(window.calls, (std::vector<std::string>{"minimize", "minimize"}));
}

TEST(KeepMainWindowReachable, AHiddenMainWindowComesBackMinimisedAndNothingElseMoves) {
  using Calls = std::vector<std::string>;
  struct Case {
    const char* why;
    bool visible;
    bool fail_queries;
    Calls calls;
  };
  // A hidden window gets minimize before show, so it reappears minimised rather than on top;
  // unknown state is treated as hidden.
  const Case cases[] = {
      {"hidden", false, false, {"minimize", "show"}},
      {"already visible", true, false, {}},
      // Unknown counts as hidden: a shown window that is minimised as well is still reachable.
      {"state unknown", true, true, {"minimize", "show"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeApp app(test_record());
    auto main = app.add_window("main");
    auto other = app.add_window("mainx");
    main->visible = c.visible;
    other->visible = false;
    main->fail_queries = c.fail_queries;
    keep_main_window_reachable(app);
    EXPECT_EQ(main->calls, c.calls);
    EXPECT_TRUE(other->calls.empty());
  }
  // An app with no main window is a no-op.
  FakeApp without_main(test_record());
  keep_main_window_reachable(without_main);  // nothing to do, nothing fails
}

}  // namespace
}  // namespace corvane::native
