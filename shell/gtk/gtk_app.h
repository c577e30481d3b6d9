// shell/gtk: the shell's one backend, on GTK 3 and WebKitGTK, in the same rooms as the
// shell (bridge/, families/, plugins/NAME/); the application, its windows, the tray, the
// serving of the embedded files and images sit at the top.
//
// The GTK backend's running application: the event loop, the windows, the tray and the
// page bridge's routing, all on the main thread.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "manifest/asset_response.h"
#include "manifest/in_flight_decodes.h"
#include "platform/glib_ptr.h"
#include "shell/app.h"
#include "shell/bridge/dispatch.h"
#include "shell/families/event_bus.h"
#include "shell/families/resource_table.h"
#include "shell/families/tray_icon_loss.h"
#include "shell/gtk/window_host.h"

namespace corvane::shell::gtk {

class GtkShellWindow;
class GtkTrayIcon;

// One page a window shows: the window's label and the page's number, which grows with
// every page committed in any window. What a page registered by number (a callback, a
// listener) is delivered to that page and to no page that replaced it.
struct PageRef {
  std::string label;
  std::uint64_t generation = 0;
  friend bool operator==(const PageRef&, const PageRef&) = default;
};

struct BuilderState {
  std::vector<Plugin> plugins;
  SetupHook setup;
  WindowEventHook window_event;
  CommandHandler command_handler;
  std::string bridge_key;
};

class GtkShellApp final : public App, public RunningApp, public WindowHost {
 public:
  GtkShellApp(BuilderState state, manifest::AppRecord record);
  ~GtkShellApp() override;

  // App
  const manifest::AppRecord& record() const override { return record_; }
  std::shared_ptr<Window> get_webview_window(std::string_view label) override;
  bool request_exit(int status) override;
  [[noreturn]] void cleanup_and_exit(int status) override;
  Result<std::filesystem::path> app_data_dir() const override;
  Autostart& autostart() override { return *autostart_; }
  Result<std::shared_ptr<MenuItem>> create_menu_item(
      std::string id, std::string text, bool enabled,
      std::optional<std::string> accelerator) override;
  Result<std::shared_ptr<Menu>> create_menu(std::vector<std::shared_ptr<MenuItem>> items) override;
  Result<void> build_tray_icon(TrayIconOptions desc) override;
  bool tray_icon_shown() const override;
  std::vector<std::string> plugin_names() const override;

  // RunningApp
  [[noreturn]] void run(RunEventHandler on_run_event) override;

  // WindowHost
  App& shell_app() override { return *this; }
  const manifest::AppRecord& app_record() const override { return record_; }
  WebKitWebContext* web_context() const override { return web_context_.get(); }
  const std::string& bridge_key() const override { return state_.bridge_key; }
  const std::vector<Plugin>& plugins() const override { return state_.plugins; }
  std::string page_url(std::string_view url) const override;
  const OwnPages& own_pages() const override { return own_pages_; }
  void dispatch(Invoke& call) const override { dispatcher_->dispatch(call); }
  void window_event(GtkShellWindow& window, const WindowEvent& event) override;
  void window_destroyed(const std::string& label) override;
  // A window's web view committed a new page: what the old page registered is dropped, so
  // a callback id of the old page never reaches a callback of the new one.
  void page_replaced(const std::string& label) override;

  // For the backend's own parts.
  EventBus& events() { return events_; }
  // Objects pages hold by id; a window's own go when it is destroyed.
  ResourceTable& resources() { return resources_; }
  // Runs `step` once the event loop has ended, just before the process exits (a restart
  // starts the new instance there, after this one has given up its single-instance name).
  void after_loop(std::function<void()> step) { after_loop_.push_back(std::move(step)); }
  // Replaces a plugin's page script for every page that starts from now on, in every window.
  void set_page_script(std::string_view plugin, std::string script);
  // Runs a page callback (registered with __CORVANE_SHELL__.callback) in the page a window
  // shows now; for what is dropped with the page itself (listeners, resources).
  void deliver_to_page(const std::string& label, std::uint64_t handler, const Json& payload);
  // Runs it only while the window still shows `page`: for what outlives the call that
  // registered it (a notification on the screen, a download).
  void deliver_to_page(const PageRef& page, std::uint64_t handler, const Json& payload);
  // The page a window shows now; generation 0 when it shows none.
  PageRef current_page(const std::string& label) const;
  // Runs `step` with a window's label each time the page it shows goes, replaced by
  // another or with the window.
  void on_page_gone(std::function<void(const std::string& label)> step) {
    page_gone_.push_back(std::move(step));
  }
  // Composes each HTML page's policy header; read-only, used from worker threads.
  const manifest::HtmlStep& html_step() const { return html_step_; }
  // The embedded files as page requests read them, from worker threads.
  manifest::InFlightDecodes& asset_decodes() const { return *asset_decodes_; }
  Result<std::shared_ptr<GtkShellWindow>> create_window(const manifest::WindowDefinition& def);
  void run_event(const RunEvent& event);
  // A tray icon became shown or stopped being shown.
  void tray_shown_changed();
  std::vector<std::shared_ptr<GtkShellWindow>> windows() const;

 private:
  static void on_activate(GApplication* application, gpointer self);
  void ready();
  void register_families();
  void tray_verdict(TrayIconLoss::Verdict verdict);
  void stop_tray_grace();

  BuilderState state_;
  manifest::AppRecord record_;
  OwnPages own_pages_;
  platform::GObjectPtr<WebKitWebContext> web_context_;
  platform::GObjectPtr<GtkApplication> application_;
  std::unique_ptr<Dispatcher> dispatcher_;
  manifest::HtmlStep html_step_;
  std::unique_ptr<manifest::InFlightDecodes> asset_decodes_;
  std::unique_ptr<Autostart> autostart_;
  EventBus events_;
  ResourceTable resources_;
  std::vector<std::function<void()>> after_loop_;
  std::vector<std::function<void(const std::string&)>> page_gone_;
  std::map<std::string, std::uint64_t, std::less<>> page_generations_;
  std::uint64_t last_generation_ = 0;
  std::map<std::string, std::shared_ptr<GtkShellWindow>, std::less<>> windows_;
  std::vector<std::shared_ptr<GtkTrayIcon>> trays_;
  RunEventHandler on_run_event_;
  bool loop_running_ = false;
  bool ready_ = false;
  TrayIconLoss tray_loss_;
  // How long a tray that is there may take to show the icon before it counts as lost.
  static constexpr unsigned kTrayGraceSeconds = 3;
  platform::GSourcePtr tray_grace_;
  int exit_status_ = 0;
};

}  // namespace corvane::shell::gtk
