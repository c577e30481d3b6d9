/*
 * Tests the tray setup and its two event handlers against FakeApp. setup_tray must register one
 * icon "main" with a two-item menu, and wire on_tray_icon_event and on_tray_menu_event as that
 * icon's handlers. The handlers either show the window "main" or ask the app to exit with code 0.
 * A failure when creating a menu item, the menu or the tray must be returned as the shell's first
 * error, with no tray registered. Each case builds a fresh FakeApp, so window visibility, window
 * calls and exit requests never carry over from one case to the next.
 */
#include "native/tray_menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_shell.h"
#include "test_record.h"

namespace corvane::native {
namespace {

using shell::MouseButton;
using shell::MouseButtonState;
using shell::TrayIconEventKind;
using testing::FakeApp;
using testing::test_record;

// The id is always "main". The defaults, left button released, are the one combination that shows
// the window.
shell::TrayIconEvent tray_event(TrayIconEventKind kind, MouseButton button = MouseButton::Left,
                                MouseButtonState state = MouseButtonState::Up) {
  shell::TrayIconEvent event{};
  event.kind = kind;
  event.id = "main";
  event.button = button;
  event.button_state = state;
  return event;
}

TEST(SetupTray, BuildsTheIconMainWithItsMenuAndHandlers) {
  FakeApp app(test_record());
  auto main = app.add_window("main");
  // The window starts hidden, so the handler's effect can be seen.
  main->visible = false;

  ASSERT_TRUE(setup_tray(app).ok());

  ASSERT_EQ(app.trays.size(), 1u);
  const shell::TrayIconOptions& tray = app.trays[0];
  EXPECT_EQ(tray.id, "main");
  ASSERT_TRUE(tray.icon.has_value());
  // Equal data pointers mean the tray icon uses the record's default window icon buffer itself.
  EXPECT_EQ(tray.icon->rgba.data(), app.record().default_window_icon.rgba.data());
  // 32 × 32 pixels × 4 bytes of RGBA = 4096 bytes.
  EXPECT_EQ(tray.icon->rgba.size(), 32u * 32 * 4);
  EXPECT_EQ(tray.icon->width, 32u);
  EXPECT_EQ(tray.icon->height, 32u);
  EXPECT_FALSE(tray.icon_as_template);
  EXPECT_FALSE(tray.title.has_value());
  EXPECT_EQ(tray.tooltip, "Zenquil Corvane");
  // A left click goes to the icon handler rather than opening the menu.
  EXPECT_FALSE(tray.menu_on_left_click);

  ASSERT_NE(tray.menu, nullptr);
  auto items = tray.menu->items();
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0]->id(), "show");
  EXPECT_EQ(items[0]->text(), "Abrir Zenquil Corvane");
  EXPECT_EQ(items[1]->id(), "quit");
  EXPECT_EQ(items[1]->text(), "Sair");
  for (const auto& item : items) {
    EXPECT_TRUE(item->enabled());
    EXPECT_FALSE(item->accelerator().has_value());
  }

  // The handlers are the host's: a left click shows the window, "quit" asks to exit.
  ASSERT_TRUE(tray.on_tray_icon_event);
  // The test calls the stored handlers directly, so it checks that they are wired, not only that
  // they exist.
  tray.on_tray_icon_event(app, tray_event(TrayIconEventKind::Click));
  EXPECT_TRUE(main->visible);
  ASSERT_TRUE(tray.on_menu_event);
  tray.on_menu_event(app, {"quit"});
  // Exactly one exit request, with code 0.
  EXPECT_EQ(app.exit_requests, std::vector<int>{0});
}

// One case for each creation step: the "show" item, the "quit" item, the menu and the tray.
TEST(SetupTray, ReturnsTheShellsFirstError) {
  struct Case {
    std::string fail_menu_item;
    bool fail_menu;
    bool fail_tray;
    std::string error;
  };
  const Case cases[] = {
      {"show", false, false, "menu item show failed"},
      {"quit", false, false, "menu item quit failed"},
      {"", true, false, "menu failed"},
      {"", false, true, "tray failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    FakeApp app(test_record());
    app.fail_menu_item = c.fail_menu_item;
    app.fail_menu = c.fail_menu;
    app.fail_tray = c.fail_tray;
    Result<void> result = setup_tray(app);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error(), c.error);
    // A failed setup leaves no tray behind.
    EXPECT_TRUE(app.trays.empty());
  }
}

TEST(TrayIconEvent, OnlyALeftClickReleasedShowsTheMainWindow) {
  struct Case {
    const char* why;
    TrayIconEventKind kind;
    MouseButton button;
    MouseButtonState state;
    bool shows;
  };
  const Case cases[] = {
      {"left click released", TrayIconEventKind::Click, MouseButton::Left, MouseButtonState::Up,
       true},
      {"left button pressed", TrayIconEventKind::Click, MouseButton::Left, MouseButtonState::Down,
       false},
      {"right click", TrayIconEventKind::Click, MouseButton::Right, MouseButtonState::Up, false},
      {"middle click", TrayIconEventKind::Click, MouseButton::Middle, MouseButtonState::Up, false},
      {"double click", TrayIconEventKind::DoubleClick, MouseButton::Left, MouseButtonState::Up,
       false},
      {"pointer entered", TrayIconEventKind::Enter, MouseButton::Left, MouseButtonState::Up, false},
      {"pointer moved", TrayIconEventKind::Move, MouseButton::Left, MouseButtonState::Up, false},
      {"pointer left", TrayIconEventKind::Leave, MouseButton::Left, MouseButtonState::Up, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeApp app(test_record());
    auto main = app.add_window("main");
    main->visible = false;
    on_tray_icon_event(app, tray_event(c.kind, c.button, c.state));

    EXPECT_EQ(main->visible, c.shows);
    // Events that do not show the window make no call on it at all.
    EXPECT_EQ(main->calls.empty(), !c.shows);
    EXPECT_TRUE(app.exit_requests.empty());
  }
}

// Ids are matched exactly, so "Show" and "quit " with a trailing blank do nothing.
TEST(TrayMenuEvent, ShowBringsTheWindowBackQuitAsksToExitOthersDoNothing) {
  struct Case {
    std::string id;
    bool shows;
    std::vector<int> exit_requests;
  };
  const Case cases[] = {
      {"show", true, {}},   {"quit", false, {0}}, {"Show", false, {}},
      {"quit ", false, {}}, {"", false, {}},      {"settings", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    FakeApp app(test_record());
    auto main = app.add_window("main");
    main->visible = false;

    on_tray_menu_event(app, {c.id});

    EXPECT_EQ(main->visible, c.shows);
    EXPECT_EQ(main->calls.empty(), !c.shows);
    // Only "quit" requests an exit, once, with code 0.
    EXPECT_EQ(app.exit_requests, c.exit_requests);
  }
}

// When the exit cannot be delivered to the loop, the handler ends the process with code 0 itself.
// EXPECT_EXIT runs it in a child process and accepts any error output.
TEST(TrayMenuEventDeathTest, QuitEndsTheProcessWithZeroWhenTheLoopHasStopped) {
  FakeApp app(test_record());
  app.exit_deliverable = false;
  EXPECT_EXIT(on_tray_menu_event(app, {"quit"}), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace corvane::native
