// A test double of the shell interface: records what the host asks of it and lets a test
// decide what each request answers.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "manifest/app_record.h"
#include "shell/app.h"
#include "shell/paths.h"

namespace corvane::testing {

// Records each show, hide, minimize, unminimize and set_focus request by name in calls, in order,
// and answers success unless fail_all is set. The two queries are not recorded and fail only
// through fail_queries.
class FakeWindow : public shell::Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  Result<void> show() override { return step("show", visible = true); }
  Result<void> hide() override { return step("hide", visible = false); }
  Result<void> minimize() override { return step("minimize", minimized = true); }
  Result<void> unminimize() override { return step("unminimize", minimized = false); }
  Result<void> set_focus() override { return step("set_focus", focused = true); }
  Result<bool> is_minimized() const override {
    if (fail_queries) return error("is_minimized failed");
    return minimized;
  }
  Result<bool> is_visible() const override {
    if (fail_queries) return error("is_visible failed");
    return visible;
  }

  std::vector<std::string> calls;  // every request, in order
  bool fail_all = false;           // every request answers an error (and has no effect)
  bool fail_queries = false;       // is_minimized and is_visible answer an error
  bool visible = true, minimized = false, focused = false;

 private:
  // The name is logged before fail_all is checked, so a request that answers an error still
  // appears in calls. The bool parameter only carries the assignment written at the call site and
  // is never read.
  Result<void> step(const char* name, bool) {
    calls.emplace_back(name);
    if (fail_all) return error(std::string(name) + " failed");
    return success();
  }
  std::string label_;
};

// A non-empty fail makes every operation fail, is_enabled included. changes counts only successful
// enable or disable calls, so enabling twice gives changes 2 while enabled stays true.
class FakeAutostart : public shell::Autostart {
 public:
  Result<bool> is_enabled() override {
    if (!fail.empty()) return error(fail);
    return enabled;
  }
  Result<void> enable() override { return set(true); }
  Result<void> disable() override { return set(false); }
  bool enabled = false;
  std::string fail;  // non-empty: every operation answers this text
  int changes = 0;

 private:
  Result<void> set(bool on) {
    if (!fail.empty()) return error(fail);
    enabled = on;
    ++changes;
    return success();
  }
};

// Answers exactly the values given at creation; nothing can alter them afterwards.
class FakeMenuItem : public shell::MenuItem {
 public:
  FakeMenuItem(std::string id, std::string text, bool enabled, std::optional<std::string> acc)
      : id_(std::move(id)), text_(std::move(text)), enabled_(enabled), acc_(std::move(acc)) {}
  const std::string& id() const override { return id_; }
  std::string text() const override { return text_; }
  bool enabled() const override { return enabled_; }
  std::optional<std::string> accelerator() const override { return acc_; }

 private:
  std::string id_, text_;
  bool enabled_;
  std::optional<std::string> acc_;
};

class FakeMenu : public shell::Menu {
 public:
  explicit FakeMenu(std::vector<std::shared_ptr<shell::MenuItem>> items)
      : items_(std::move(items)) {}
  std::vector<std::shared_ptr<shell::MenuItem>> items() const override { return items_; }

 private:
  std::vector<std::shared_ptr<shell::MenuItem>> items_;
};

// Windows exist only once a test adds them, and exit requests are logged and answered with
// exit_deliverable. Each creation of a menu item, menu or tray icon can be made to fail through
// its own field.
class FakeApp : public shell::App {
 public:
  explicit FakeApp(manifest::AppRecord record) : record_(std::move(record)) {}

  const manifest::AppRecord& record() const override { return record_; }

  // A label never passed to add_window answers nullptr.
  std::shared_ptr<shell::Window> get_webview_window(std::string_view label) override {
    auto it = windows.find(std::string(label));
    return it == windows.end() ? nullptr : it->second;
  }
  // Adding an existing label replaces the earlier window in the map. The test keeps the returned
  // pointer to set flags and read calls.
  std::shared_ptr<FakeWindow> add_window(const std::string& label) {
    auto w = std::make_shared<FakeWindow>(label);
    windows[label] = w;
    return w;
  }

  // Every request is logged, whether or not it is reported as delivered.
  bool request_exit(int status) override {
    exit_requests.push_back(status);
    return exit_deliverable;
  }
  // std::_Exit ends the process at once without destructors or atexit handlers, so reaching this
  // ends the whole test binary.
  [[noreturn]] void cleanup_and_exit(int status) override { std::_Exit(status); }

  Result<std::filesystem::path> app_data_dir() const override {
    return shell::app_data_dir_for(record_.config.identifier);
  }

  shell::Autostart& autostart() override { return autostart_; }

  Result<std::shared_ptr<shell::MenuItem>> create_menu_item(
      std::string id, std::string text, bool enabled, std::optional<std::string> acc) override {
    // Only the item whose id equals fail_menu_item fails, so a test can break one entry of a menu
    // and keep the rest.
    if (fail_menu_item == id) return error("menu item " + id + " failed");
    return std::shared_ptr<shell::MenuItem>(
        std::make_shared<FakeMenuItem>(std::move(id), std::move(text), enabled, std::move(acc)));
  }
  Result<std::shared_ptr<shell::Menu>> create_menu(
      std::vector<std::shared_ptr<shell::MenuItem>> items) override {
    if (fail_menu) return error("menu failed");
    return std::shared_ptr<shell::Menu>(std::make_shared<FakeMenu>(std::move(items)));
  }
  // A tray is kept in trays only when building succeeds. tray_icon_shown answers icon_shown
  // whatever was built.
  Result<void> build_tray_icon(shell::TrayIconOptions desc) override {
    if (fail_tray) return error("tray failed");
    trays.push_back(std::move(desc));
    return success();
  }

  bool tray_icon_shown() const override { return icon_shown; }

  // The fake registers no plugins itself; the test fills plugins.
  std::vector<std::string> plugin_names() const override { return plugins; }

  std::map<std::string, std::shared_ptr<FakeWindow>> windows;
  std::vector<int> exit_requests;
  bool exit_deliverable = true;
  FakeAutostart autostart_;
  std::string fail_menu_item;
  bool fail_menu = false, fail_tray = false;
  bool icon_shown = true;  // what tray_icon_shown() answers
  std::vector<shell::TrayIconOptions> trays;
  std::vector<std::string> plugins;

 private:
  manifest::AppRecord record_;
};

// A page's call as the bridge would hand it over, with every answer it receives.
struct FakeCall {
  // Addresses the call from the main window of the app's own page. The responder appends every
  // answer it is given to answers, so a test can count answers as well as read them.
  FakeCall(shell::App& app, std::string name, shell::InvokeBody body)
      : invoke{std::move(name),
               std::move(body),
               &app,
               "main",
               "main",
               "corvane://localhost/",
               shell::Responder([this](shell::Answer answer) { answers.push_back(answer); })} {}
  // Copying is deleted, which also leaves no implicit move. The responder captures this, and a
  // copy would keep writing into the original's answers.
  FakeCall(const FakeCall&) = delete;
  FakeCall& operator=(const FakeCall&) = delete;

  // Declared before invoke so that it is constructed first and outlives the responder that writes
  // into it.
  std::vector<shell::Answer> answers;
  shell::Invoke invoke;
};

}  // namespace corvane::testing
