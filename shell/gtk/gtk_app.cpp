/*
 * Builds and runs the GTK application. GtkBuilder collects plugins and hooks, and build() checks
 * the record before handing everything to GtkShellApp, whose constructor wires the grant check,
 * command families, HTML policy step, asset decoding and app scheme. run() registers the
 * GtkApplication, hands off and exits if another instance owns the id, and otherwise holds the
 * loop open. The first activate creates the configured windows and runs the setup hook, and later
 * ones report a re-open. Page generations let deliveries reach only the page that registered them,
 * and both window destruction and page replacement drop that page's listeners and resources.
 */
#include "shell/gtk/gtk_app.h"

#include <cstdio>
#include <cstdlib>

#include "manifest/content_policy.h"
#include "shell/bridge/bridge_key.h"
#include "shell/bridge/grant_check.h"
#include "shell/gtk/families/gtk_families.h"
#include "shell/gtk/families/gtk_resources.h"
#include "shell/gtk/gtk_scheme.h"
#include "shell/gtk/gtk_tray.h"
#include "shell/gtk/gtk_window.h"
#include "shell/paths.h"
#include "shell/plugins/autostart/desktop_entry_autostart.h"

namespace corvane::shell::gtk {

namespace {

// abort() skips the after-loop steps and all cleanup. It is reached when a startup window or the
// setup hook fails.
[[noreturn]] void setup_failure(const std::string& what) {
  std::fprintf(stderr, "failed to set up the application: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

// The running executable, as launch at login and restart start it again.
std::filesystem::path own_executable() {
  std::error_code failed;
  // This reads the Linux /proc link. On failure an empty path is handed to the autostart entry.
  std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", failed);
  return failed ? std::filesystem::path() : path;
}

// The autostart plugin's settings name the item; without a name it is the package name.
std::string autostart_item_name(const BuilderState& state, const manifest::AppRecord& record) {
  for (const Plugin& plugin : state.plugins) {
    // The first autostart plugin with a non-empty string "name" wins. Plugins without one are
    // skipped, and when none has one the package name is used.
    if (plugin.name != "autostart" || !plugin.settings.is_object()) continue;
    auto name = plugin.settings.find("name");
    if (name != plugin.settings.end() && name->is_string() && !name->get<std::string>().empty()) {
      return name->get<std::string>();
    }
  }
  return record.package_info.name;
}

class GtkBuilder final : public Builder {
 public:
  explicit GtkBuilder(std::string key) { state_.bridge_key = std::move(key); }

  Builder& plugin(Plugin plugin) override {
    state_.plugins.push_back(std::move(plugin));
    return *this;
  }
  Builder& setup(SetupHook hook) override {
    state_.setup = std::move(hook);
    return *this;
  }
  Builder& on_window_event(WindowEventHook hook) override {
    state_.window_event = std::move(hook);
    return *this;
  }
  Builder& invoke_handler(CommandHandler handler) override {
    state_.command_handler = std::move(handler);
    return *this;
  }

  Result<std::unique_ptr<RunningApp>> build(manifest::AppRecord record) override {
    // gtk_init_check returns false instead of terminating when no display opens, so build() can
    // report the error.
    if (!gtk_init_check(nullptr, nullptr)) {
      return error("cannot open the display (is DISPLAY set?)");
    }
    if (record.config.identifier.empty() ||
        !g_application_id_is_valid(record.config.identifier.c_str())) {
      return error("the bundle identifier \"" + record.config.identifier +
                   "\" is not a valid application id");
    }
    // Every pair of configured windows is compared, because windows_ is keyed by label. For
    // example, labels main, settings, main fail on the pair (0, 2).
    for (std::size_t i = 0; i < record.config.windows.size(); ++i) {
      for (std::size_t j = i + 1; j < record.config.windows.size(); ++j) {
        if (record.config.windows[i].label == record.config.windows[j].label) {
          return error("two windows are labelled \"" + record.config.windows[i].label + "\"");
        }
      }
    }
    // state_ is moved out, so this builder is left with no plugins or hooks afterwards.
    return std::unique_ptr<RunningApp>(
        std::make_unique<GtkShellApp>(std::move(state_), std::move(record)));
  }

 private:
  BuilderState state_;
};

}  // namespace

// The initialisers read record_ and state_. Both are declared before own_pages_ and autostart_, so
// they are already moved in when those members are built.
GtkShellApp::GtkShellApp(BuilderState state, manifest::AppRecord record)
    : state_(std::move(state)),
      record_(std::move(record)),
      own_pages_(kAppOrigin,
                 record_.config.build.dev_build ? record_.config.build.dev_url : std::string()),
      web_context_(platform::GObjectPtr<WebKitWebContext>::adopt(webkit_web_context_new())),
      autostart_(std::make_unique<DesktopEntryAutostart>(autostart_item_name(state_, record_),
                                                         own_executable())),
      events_([this](const std::string& label, std::uint64_t handler, const Json& event) {
        deliver_to_page(label, handler, event);
      }) {
  // Each call is checked against the permissions using its command, window and webview labels and
  // page URL. A denial becomes the call's error text.
  GrantCheck grant_check = [this](const Invoke& call) -> Result<void> {
    auto pass = check_grant(record_.permissions,
                            GrantRequest{call.command, call.window_label, call.webview_label,
                                         call.page_url, own_pages_});
    if (!pass) return error(pass.error());
    return success();
  };
  // dispatcher_ must exist before register_families() adds to it.
  dispatcher_ =
      std::make_unique<Dispatcher>(own_pages_, std::move(grant_check), state_.command_handler);
  register_families();
  html_step_ = manifest::make_policy_step(record_.config.security.csp, record_.assets,
                                          manifest::system_random_u64);
  asset_decodes_ = std::make_unique<manifest::InFlightDecodes>(record_.assets);
  register_app_scheme(web_context_.get(), *this);
}

// The grace timer's callback holds a raw this, so it is stopped before the object goes.
GtkShellApp::~GtkShellApp() { stop_tray_grace(); }

void GtkShellApp::register_families() {
  // The shell's own families serve every application; a plugin's family only when the
  // plugin is registered.
  using Factory = std::shared_ptr<CommandFamily> (*)(GtkShellApp&);
  const std::pair<const char*, Factory> builtin[] = {
      {"app", make_app_family},       {"event", make_event_family},
      {"image", make_image_family},   {"menu", make_menu_family},
      {"path", make_path_family},     {"resources", make_resources_family},
      {"tray", make_tray_family},     {"webview", make_webview_family},
      {"window", make_window_family},
  };
  const std::pair<const char*, Factory> from_plugins[] = {
      {"dialog", make_dialog_family},       {"notification", make_notification_family},
      {"autostart", make_autostart_family}, {"updater", make_updater_family},
      {"process", make_process_family},
  };
  for (const auto& [name, factory] : builtin) dispatcher_->add_family(name, factory(*this));
  // A plugin brings a family only when plugin.family matches a name in from_plugins. An unknown
  // family name adds nothing.
  for (const Plugin& plugin : state_.plugins) {
    for (const auto& [name, factory] : from_plugins) {
      if (plugin.family == name) dispatcher_->add_family(name, factory(*this));
    }
  }
}

void GtkShellApp::deliver_to_page(const std::string& label, std::uint64_t handler,
                                  const Json& payload) {
  auto it = windows_.find(label);
  // Deliveries to an unknown or dead window are dropped silently.
  if (it == windows_.end() || !it->second->alive()) return;
  // The guard keeps a page without the bridge object from throwing, and the replace handler stops
  // invalid UTF-8 from throwing in dump(). For example, handler 7 with {"ok":true} becomes
  // deliver(7, {"ok":true}).
  std::string script = "window.__CORVANE_SHELL__ && window.__CORVANE_SHELL__.deliver(" +
                       std::to_string(handler) + ", " +
                       payload.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
  // The script runs fire-and-forget: no completion callback, so its result and errors are not
  // seen.
  webkit_web_view_evaluate_javascript(it->second->web_view(), script.c_str(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr,
                                      nullptr, nullptr);
}

void GtkShellApp::deliver_to_page(const PageRef& page, std::uint64_t handler, const Json& payload) {
  // Real generations start at 1 because last_generation_ is pre-incremented. A ref taken before
  // page_replaced or window_destroyed no longer equals current_page, so the payload is dropped.
  if (page.generation == 0 || current_page(page.label) != page) return;
  deliver_to_page(page.label, handler, payload);
}

PageRef GtkShellApp::current_page(const std::string& label) const {
  auto it = page_generations_.find(label);
  // A window with no committed page, or one already destroyed, reports generation 0.
  return PageRef{label, it == page_generations_.end() ? 0 : it->second};
}

void GtkShellApp::set_page_script(std::string_view plugin, std::string script) {
  bool changed = false;
  for (Plugin& registered : state_.plugins) {
    // A script identical to the stored one leaves changed false, so no page reloads needlessly.
    if (registered.name != plugin || registered.page_script == script) continue;
    registered.page_script = script;
    changed = true;
  }
  if (!changed) return;
  for (const auto& [label, window] : windows_) {
    if (window->alive()) window->reload_page_scripts();
  }
}

std::shared_ptr<Window> GtkShellApp::get_webview_window(std::string_view label) {
  auto it = windows_.find(label);
  if (it == windows_.end() || !it->second->alive()) return nullptr;
  return it->second;
}

std::vector<std::shared_ptr<GtkShellWindow>> GtkShellApp::windows() const {
  std::vector<std::shared_ptr<GtkShellWindow>> out;
  for (const auto& [label, window] : windows_) out.push_back(window);
  return out;
}

bool GtkShellApp::request_exit(int status) {
  // Outside the event loop nothing can be quit, and false tells the caller so. ExitRequested goes
  // out before the status is saved and the loop is told to quit.
  if (!loop_running_) return false;
  run_event(RunEvent{RunEventKind::ExitRequested, false, status});
  exit_status_ = status;
  g_application_quit(G_APPLICATION(application_.get()));
  return true;
}

void GtkShellApp::cleanup_and_exit(int status) {
  std::fflush(nullptr);
  std::exit(status);
}

Result<std::filesystem::path> GtkShellApp::app_data_dir() const {
  return app_data_dir_for(record_.config.identifier);
}

Result<std::shared_ptr<MenuItem>> GtkShellApp::create_menu_item(
    std::string id, std::string text, bool enabled, std::optional<std::string> accelerator) {
  return std::shared_ptr<MenuItem>(
      std::make_shared<GtkMenuItemHandle>(std::move(id), text, enabled, std::move(accelerator)));
}

Result<std::shared_ptr<Menu>> GtkShellApp::create_menu(
    std::vector<std::shared_ptr<MenuItem>> items) {
  return std::shared_ptr<Menu>(std::make_shared<GtkMenuHandle>(std::move(items)));
}

Result<void> GtkShellApp::build_tray_icon(TrayIconOptions desc) {
  if (desc.id.empty()) return error("a tray icon needs an id");
  trays_.push_back(std::make_shared<GtkTrayIcon>(*this, std::move(desc)));
  return success();
}

bool GtkShellApp::tray_icon_shown() const {
  for (const auto& tray : trays_) {
    if (tray->shown()) return true;
  }
  return false;
}

void GtkShellApp::tray_shown_changed() {
  // An icon on its way to another tray is not lost; one that never showed is nothing new.
  bool coming = false;
  // coming becomes true if any icon is on its way to a tray.
  for (const auto& tray : trays_) coming = coming || tray->coming();
  tray_verdict(tray_loss_.changed(tray_icon_shown(), coming));
}

void GtkShellApp::tray_verdict(TrayIconLoss::Verdict verdict) {
  // Any verdict other than Wait ends a running grace timer, and Lost also emits TrayIconLost. A
  // Wait while a timer already runs keeps that timer.
  if (verdict != TrayIconLoss::Verdict::Wait) stop_tray_grace();
  if (verdict == TrayIconLoss::Verdict::Lost) run_event(RunEvent{RunEventKind::TrayIconLost});
  if (verdict != TrayIconLoss::Verdict::Wait || tray_grace_) return;
  // Nothing tells when a tray that keeps its place gives the icon up: it is looked at again.
  tray_grace_.reset(g_timeout_source_new_seconds(kTrayGraceSeconds));
  g_source_set_callback(
      tray_grace_.get(),
      [](gpointer self) {
        auto* app = static_cast<GtkShellApp*>(self);
        app->tray_grace_.reset();
        app->tray_verdict(app->tray_loss_.grace_over(app->tray_icon_shown()));
        return G_SOURCE_REMOVE;
      },
      this, nullptr);
  g_source_attach(tray_grace_.get(), nullptr);
}

void GtkShellApp::stop_tray_grace() {
  if (!tray_grace_) return;
  // g_source_destroy detaches the source so its callback never runs, and reset drops the held
  // reference.
  g_source_destroy(tray_grace_.get());
  tray_grace_.reset();
}

std::vector<std::string> GtkShellApp::plugin_names() const {
  std::vector<std::string> names;
  for (const Plugin& plugin : state_.plugins) names.push_back(plugin.name);
  return names;
}

std::string GtkShellApp::page_url(std::string_view url) const {
  // Any URL with a scheme passes through untouched.
  if (url.find("://") != std::string_view::npos) return std::string(url);
  // base() ends in "/": the development server's address or the application origin.
  std::string full = own_pages_.base();
  // The leading slash is stripped so base's trailing slash is not doubled. With base B/, both
  // "/index.html" and "index.html" give B/index.html.
  full += url.starts_with('/') ? url.substr(1) : url;
  return full;
}

Result<std::shared_ptr<GtkShellWindow>> GtkShellApp::create_window(
    const manifest::WindowDefinition& def) {
  // Labels stay unique at runtime too. A second window with a taken label is refused rather than
  // replacing the first.
  if (windows_.contains(def.label)) {
    return error("a window labelled \"" + def.label + "\" already exists");
  }
  auto window = std::make_shared<GtkShellWindow>(*this, def);
  windows_[def.label] = window;
  gtk_application_add_window(application_.get(), window->gtk_window());
  window->map(def);
  return window;
}

void GtkShellApp::window_event(GtkShellWindow& window, const WindowEvent& event) {
  if (state_.window_event) state_.window_event(*this, window, event);
  run_event(RunEvent{RunEventKind::WindowEvent});
}

void GtkShellApp::window_destroyed(const std::string& label) {
  // Keep the object alive until the signal that reported it has returned.
  auto it = windows_.find(label);
  if (it == windows_.end()) return;
  // Erasing the map entry could drop the last reference while a GTK signal on this window is still
  // running. keep outlives it in a heap copy that an idle callback deletes later.
  auto keep = it->second;
  windows_.erase(it);
  // With the generation gone, current_page gives 0 and every PageRef delivery for this window is
  // dropped.
  page_generations_.erase(label);
  events_.forget_window(label);
  resources_.close_all(label);
  for (const auto& step : page_gone_) step(label);
  // The destroyed event goes out after the window's own registrations were forgotten and its
  // resources closed.
  events_.emit(kWindowDestroyedEvent, Json{{"label", label}});
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        delete static_cast<std::shared_ptr<GtkShellWindow>*>(data);
        return G_SOURCE_REMOVE;
      },
      new std::shared_ptr<GtkShellWindow>(std::move(keep)), nullptr);
}

void GtkShellApp::page_replaced(const std::string& label) {
  // Generations are shared across windows. For example, main commits 1, settings 2, then main
  // again 3.
  page_generations_[label] = ++last_generation_;
  events_.forget_window(label);
  resources_.close_all(label);
  for (const auto& step : page_gone_) step(label);
}

void GtkShellApp::run_event(const RunEvent& event) {
  // The application's handler sees each event before forward_run_event passes it on.
  if (on_run_event_) on_run_event_(*this, event);
  forward_run_event(*this, event);
}

void GtkShellApp::on_activate(GApplication*, gpointer self) {
  auto* app = static_cast<GtkShellApp*>(self);
  // The first activate is startup. ready_ is set before ready() runs.
  if (!app->ready_) {
    app->ready_ = true;
    app->ready();
    return;
  }
  // Launching the application again while it runs is the re-open of a running app.
  bool any_visible = false;
  for (const auto& [label, window] : app->windows_) {
    // An unknown visibility counts as not visible.
    if (auto visible = window->is_visible(); visible && *visible) any_visible = true;
  }
  app->run_event(RunEvent{RunEventKind::Reopen, any_visible});
}

void GtkShellApp::ready() {
  for (const auto& def : record_.config.windows) {
    if (!def.create) continue;
    // One configured window that cannot be created aborts the whole start.
    if (auto window = create_window(def); !window) setup_failure(window.error());
  }
  run_event(RunEvent{RunEventKind::Ready});
  // The setup hook runs only after the startup windows exist and Ready has been emitted. A failure
  // aborts.
  if (state_.setup) {
    if (Result<void> done = state_.setup(*this); !done) setup_failure(done.error());
  }
}

void GtkShellApp::run(RunEventHandler on_run_event) {
  on_run_event_ = std::move(on_run_event);
  const char* id = record_.config.identifier.c_str();
  application_ = platform::GObjectPtr<GtkApplication>::adopt(
      gtk_application_new(id, G_APPLICATION_DEFAULT_FLAGS));
  platform::GErrorPtr failure;
  {
    GError* raw = nullptr;
    // Registration fails without a session bus, for example.
    g_application_register(G_APPLICATION(application_.get()), nullptr, &raw);
    failure.reset(raw);
  }
  if (failure) {
    // Without a session bus there is no single instance to find; run on our own.
    application_ = platform::GObjectPtr<GtkApplication>::adopt(
        gtk_application_new(id, G_APPLICATION_NON_UNIQUE));
  } else if (g_application_get_is_remote(G_APPLICATION(application_.get()))) {
    // Another instance runs: hand it the activation (its re-open) and end.
    int status = g_application_run(G_APPLICATION(application_.get()), 0, nullptr);
    std::fflush(nullptr);
    std::exit(status);
  }
  g_signal_connect(application_.get(), "activate", G_CALLBACK(on_activate), this);
  // The application lives on behind its tray icon when no window is shown.
  g_application_hold(G_APPLICATION(application_.get()));
  loop_running_ = true;
  g_application_run(G_APPLICATION(application_.get()), 0, nullptr);
  // After the loop ends, Exit carries the saved status, the after_loop steps run, and the process
  // exits without returning.
  loop_running_ = false;
  run_event(RunEvent{RunEventKind::Exit, false, exit_status_});
  for (const auto& step : after_loop_) step();
  cleanup_and_exit(exit_status_);
}

}  // namespace corvane::shell::gtk

namespace corvane::shell {

std::unique_ptr<Builder> create_builder() {
  // Without random bytes for the bridge key the process cannot start, so it aborts.
  auto key = make_bridge_key();
  if (!key) {
    std::fprintf(stderr,
                 "cannot start: the system gives no random bytes for the page bridge key\n");
    std::fflush(stderr);
    std::abort();
  }
  return std::make_unique<gtk::GtkBuilder>(std::move(*key));
}

}  // namespace corvane::shell
