// The narrow interface between the host and the desktop shell: the builder that the host
// configures, the running application that hooks and commands are given, and the events
// the event loop reports. The GTK backend is the one real implementation; the unit tests
// drive the host through a test double of these classes.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/app_record.h"
#include "platform/result.h"
#include "shell/autostart.h"
#include "shell/bridge/invoke.h"
#include "shell/tray.h"
#include "shell/window.h"

namespace corvane::shell {

class App {
 public:
  virtual ~App() = default;

  virtual const manifest::AppRecord& record() const = 0;

  // The window labelled `label` that holds a single web view of the same label.
  virtual std::shared_ptr<Window> get_webview_window(std::string_view label) = 0;

  // Asks the event loop to end the application; false when it could not be delivered.
  virtual bool request_exit(int status) = 0;
  // Runs the shell's clean-up and ends the process at once.
  [[noreturn]] virtual void cleanup_and_exit(int status) = 0;

  // The per-user application-data folder (not created here).
  virtual Result<std::filesystem::path> app_data_dir() const = 0;

  virtual Autostart& autostart() = 0;

  virtual Result<std::shared_ptr<MenuItem>> create_menu_item(
      std::string id, std::string text, bool enabled, std::optional<std::string> accelerator) = 0;
  virtual Result<std::shared_ptr<Menu>> create_menu(
      std::vector<std::shared_ptr<MenuItem>> items) = 0;
  virtual Result<void> build_tray_icon(TrayIconOptions desc) = 0;
  // Whether a tray icon built here is where the person can see and click it now. Without
  // one, a hidden window could not be brought back.
  virtual bool tray_icon_shown() const = 0;

  // Names of the registered plugins, in registration order.
  virtual std::vector<std::string> plugin_names() const = 0;
};

enum class RunEventKind {
  Ready,
  ExitRequested,
  Exit,
  Reopen,
  WindowEvent,
  MenuEvent,
  TrayIconEvent,
  Opened,
  // No tray shows the application's icons any more (the panel or the X11 tray went away
  // and nothing took the icon instead), so a hidden window could not be brought back.
  TrayIconLost,
};

struct RunEvent {
  RunEventKind kind;
  bool has_visible_windows = false;  // Reopen
  int exit_code = 0;                 // ExitRequested
};

// A plugin as the host registers it: its name, its settings, the script it adds to every
// page and the command family it serves. The backend supplies each family's commands.
struct Plugin {
  std::string name;
  nlohmann::json settings;
  std::string page_script;
  std::string family;
};

using SetupHook = std::function<Result<void>(App&)>;
// The application comes with the window, so that a hook can ask what the shell offers.
using WindowEventHook = std::function<void(App&, Window&, const WindowEvent&)>;
using RunEventHandler = std::function<void(App&, const RunEvent&)>;

class RunningApp {
 public:
  virtual ~RunningApp() = default;
  // Runs the event loop; the process ends from inside it.
  [[noreturn]] virtual void run(RunEventHandler on_run_event) = 0;
};

class Builder {
 public:
  virtual ~Builder() = default;
  virtual Builder& plugin(Plugin plugin) = 0;
  virtual Builder& setup(SetupHook hook) = 0;
  virtual Builder& on_window_event(WindowEventHook hook) = 0;
  virtual Builder& invoke_handler(CommandHandler handler) = 0;
  virtual Result<std::unique_ptr<RunningApp>> build(manifest::AppRecord record) = 0;
};

// The backend's builder. It draws the page-bridge key at once and ends the process with
// a message when the system gives no random bytes.
std::unique_ptr<Builder> create_builder();

}  // namespace corvane::shell
