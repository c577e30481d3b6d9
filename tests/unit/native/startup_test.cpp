/*
 * Tests start, which registers five plugins and the setup, window-event and command hooks on a
 * shell builder, makes the application record on another thread, then builds and runs. FakeBuilder
 * logs each step and throws EventLoopEntered once run is reached, so start can be watched up to
 * the event loop. The hooks it logged are then driven against a FakeApp. Death tests check that a
 * failed build, record or record thread aborts the process with one line on stderr, and further
 * tests cover the record thread's stack, on_run_event and show_main_window.
 */
#include "native/startup.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <csignal>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "fake_builder.h"
#include "fake_shell.h"
#include "test_record.h"

namespace corvane::native {
namespace {

using testing::BuilderLog;
using testing::EventLoopEntered;
using testing::FakeApp;
using testing::FakeBuilder;
using testing::FakeCall;
using testing::test_record;

// The record maker of the start, noting where and when it ran.
struct MakerProbe {
  // log is shared with the builder so the maker's step and the builder's steps land in one ordered
  // list; ran_on records the maker's thread.
  std::shared_ptr<BuilderLog> log;
  std::thread::id ran_on;

  std::function<manifest::AppRecord()> maker() {
    // Captures this, so the probe must outlive the call to start.
    return [this] {
      ran_on = std::this_thread::get_id();
      log->steps.emplace_back("make_record");
      return test_record();
    };
  }
};

TEST(Start, RegistersPluginsAndHooksThenBuildsTheRecordOffTheMainThread) {
  auto log = std::make_shared<BuilderLog>();
  MakerProbe probe{log, {}};

  EXPECT_THROW(start(std::make_unique<FakeBuilder>(log), probe.maker()), EventLoopEntered);

  // make_record comes after every hook is installed and before build, so the record exists before
  // the shell is built.
  EXPECT_EQ(log->steps, (std::vector<std::string>{
                            "plugin dialog", "plugin notification", "plugin autostart",
                            "plugin updater", "plugin process", "setup", "on_window_event",
                            "invoke_handler", "make_record", "build", "run"}));
  ASSERT_EQ(log->plugins.size(), 5u);
  for (const shell::Plugin& plugin : log->plugins) {
    SCOPED_TRACE(plugin.name);
    // Each plugin's family equals its name, and only autostart carries settings.
    EXPECT_EQ(plugin.family, plugin.name);
    if (plugin.name != "autostart") {
      EXPECT_TRUE(plugin.settings.is_null());
    }
  }
  // Index 2 is autostart, third in registration order.
  EXPECT_EQ(log->plugins[2].settings,
            (nlohmann::json{
                {"method", "LaunchAgent"}, {"args", nlohmann::json::array()}, {"name", nullptr}}));

  EXPECT_NE(probe.ran_on, std::this_thread::get_id());
  ASSERT_TRUE(log->built_with.has_value());
  EXPECT_EQ(log->built_with->config.identifier, "app.zenquil.corvane");
}

// The hooks are recognised by what they do to a running application.
TEST(Start, InstallsTheHostsHooksAndRunEventHandler) {
  auto log = std::make_shared<BuilderLog>();
  MakerProbe probe{log, {}};
  EXPECT_THROW(start(std::make_unique<FakeBuilder>(log), probe.maker()), EventLoopEntered);

  FakeApp app(test_record());
  auto main = app.add_window("main");

  // The setup hook must succeed and add a single tray icon with id main.
  ASSERT_TRUE(log->setup);
  EXPECT_TRUE(log->setup(app).ok());
  ASSERT_EQ(app.trays.size(), 1u);
  EXPECT_EQ(app.trays[0].id, "main");

  ASSERT_TRUE(log->window_event);
  shell::WindowEvent close(shell::WindowEventKind::CloseRequested);
  log->window_event(app, *main, close);
  EXPECT_TRUE(close.close_prevented());
  EXPECT_FALSE(main->visible);

  ASSERT_TRUE(log->command_handler);
  FakeCall known(app, "is_autostart", shell::Json::object());
  // The handler returns whether it recognised the command name: is_autostart is one of its
  // commands, open_settings is not.
  EXPECT_TRUE(log->command_handler(known.invoke));
  FakeCall unknown(app, "open_settings", shell::Json::object());
  EXPECT_FALSE(log->command_handler(unknown.invoke));

  ASSERT_TRUE(log->run_event_handler);
  // Cleared so that only the requests made by Reopen are checked.
  main->calls.clear();
  log->run_event_handler(app, shell::RunEvent{shell::RunEventKind::Reopen});
  EXPECT_TRUE(main->visible);
  EXPECT_TRUE(main->focused);
}

TEST(StartDeathTest, FailedBuildWritesTheShellsErrorAndAborts) {
  // The threadsafe style re-executes the test binary for each death test, which matters because
  // start has already run a thread for the record before build can fail.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto log = std::make_shared<BuilderLog>();
  auto builder = std::make_unique<FakeBuilder>(log);
  builder->build_error = "no display";
  // A build error aborts with SIGABRT after writing a fixed prefix and the builder's error text as
  // a single line.
  EXPECT_EXIT(start(std::move(builder), test_record), ::testing::KilledBySignal(SIGABRT),
              "^erro ao iniciar o Zenquil Corvane: no display\n$");
}

TEST(StartDeathTest, ARecordThatCannotBeMadeEndsInTheFailureForm) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* what;
    std::function<manifest::AppRecord()> maker;
    const char* message;
  };
  // A std::exception adds its what() text after the generic message; any other thrown value gives
  // the generic message alone.
  const Case cases[] = {
      {"a standard exception",
       []() -> manifest::AppRecord { throw std::runtime_error("no embedded start page"); },
       "^erro ao iniciar o Zenquil Corvane: the application record could not be made: no "
       "embedded start page\n$"},
      {"anything else", []() -> manifest::AppRecord { throw 7; },
       "^erro ao iniciar o Zenquil Corvane: the application record could not be made\n$"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EXIT(start(std::make_unique<FakeBuilder>(std::make_shared<BuilderLog>()), c.maker),
                ::testing::KilledBySignal(SIGABRT), c.message);
  }
}

// pthread_getattr_np reads the running thread's attributes, so this measures the maker's own
// stack: 8 * 1024 * 1024 = 8'388'608 bytes.
TEST(RecordThread, RunsTheMakerOnAnEightMebibyteStack) {
  std::size_t stack_size = 0;
  std::thread::id ran_on;
  manifest::AppRecord record = build_record_on_thread([&] {
    ran_on = std::this_thread::get_id();
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &stack_size);
      pthread_attr_destroy(&attr);
    }
    return test_record();
  });
  EXPECT_EQ(stack_size, 8u * 1024 * 1024);
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_EQ(record.config.product_name, "Zenquil Corvane");
}

TEST(RecordThread, MakersExceptionReachesTheCaller) {
  auto throwing = []() -> manifest::AppRecord { throw std::runtime_error("bad record"); };
  // The maker's exception is rethrown on the calling thread with its type kept.
  EXPECT_THROW(build_record_on_thread(throwing), std::runtime_error);
}

TEST(RecordThreadDeathTest, ThreadThatCannotBeMadeStopsTheStart) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Too small for the system to accept, and too large for any address space.
  for (std::size_t size : {std::size_t{1}, std::size_t{1} << 46}) {
    SCOPED_TRACE(size);
    // A failed thread creation aborts with the system's error text and its errno number.
    EXPECT_EXIT(build_record_on_thread(test_record, size), ::testing::KilledBySignal(SIGABRT),
                "^unable to create thread with 8MiB stack: [^\n]+ \\(os error [0-9]+\\)\n$");
  }
}

TEST(OnRunEvent, OnlyReopenShowsTheMainWindowAndALostTrayIconBringsItBackMinimised) {
  using Calls = std::vector<std::string>;
  // shows is the full request sequence for a hidden, minimised main window.
  const Calls shows = {"show", "unminimize", "set_focus"}, none;
  struct Case {
    shell::RunEvent event;
    Calls calls;
  };
  // Reopen shows main whatever its flag; TrayIconLost brings the hidden window back minimised, as
  // keep_main_window_reachable does; every other kind makes no request.
  const Case cases[] = {
      {{shell::RunEventKind::Reopen, true}, shows},
      {{shell::RunEventKind::Reopen, false}, shows},
      {{shell::RunEventKind::TrayIconLost}, {"minimize", "show"}},
      {{shell::RunEventKind::Ready}, none},
      {{shell::RunEventKind::ExitRequested, false, 0}, none},
      {{shell::RunEventKind::Exit}, none},
      {{shell::RunEventKind::WindowEvent}, none},
      {{shell::RunEventKind::MenuEvent}, none},
      {{shell::RunEventKind::TrayIconEvent}, none},
      {{shell::RunEventKind::Opened}, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.event.kind));
    FakeApp app(test_record());
    auto main = app.add_window("main");
    // Every row starts hidden and minimised, so showing must also unminimise.
    main->visible = false;
    main->minimized = true;

    on_run_event(app, c.event);

    EXPECT_EQ(main->calls, c.calls);
    if (c.calls == shows) {
      EXPECT_TRUE(main->visible);
      EXPECT_FALSE(main->minimized);
      EXPECT_TRUE(main->focused);
    }
    // No run event here asks the app to exit.
    EXPECT_TRUE(app.exit_requests.empty());
  }
}

TEST(ShowMainWindow, WithoutAMainWindowTouchesNothing) {
  FakeApp app(test_record());
  auto other = app.add_window("mainx");
  show_main_window(app);
  EXPECT_TRUE(other->calls.empty());
}

TEST(ShowMainWindow, RestoresOnlyAMinimisedWindowAndMakesEveryRequestWhateverFails) {
  struct Case {
    const char* why;
    bool minimized;
    bool fail_all;
    bool fail_queries;
    std::vector<std::string> calls;
  };
  // unminimize is requested when the window is minimised or its state cannot be read; show and
  // set_focus are always requested, and a failing request does not stop the ones after it.
  const Case cases[] = {
      {"shown and focused", false, false, false, {"show", "set_focus"}},
      {"minimised", true, false, false, {"show", "unminimize", "set_focus"}},
      {"every request fails", true, true, false, {"show", "unminimize", "set_focus"}},
      {"state unknown", false, false, true, {"show", "unminimize", "set_focus"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    FakeApp app(test_record());
    auto main = app.add_window("main");
    main->minimized = c.minimized;
    main->fail_all = c.fail_all;
    main->fail_queries = c.fail_queries;
    show_main_window(app);
    EXPECT_EQ(main->calls, c.calls);
  }
}

}  // namespace
}  // namespace corvane::native
