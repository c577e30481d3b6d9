#include "native/startup.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "native/command_handler.h"
#include "native/main_window.h"
#include "native/tray_menu.h"
#include "platform/os_error.h"
#include "shell/plugins.h"

namespace corvane::native {

namespace {

// Start-up failures leave at once: nothing is shown and nothing is cleaned up.
[[noreturn]] void fail_start(std::string_view message) {
  std::string line(message);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  std::abort();
}

[[noreturn]] void fail_thread(int error_number) {
  fail_start("unable to create thread with 8MiB stack: " + os_error_text(error_number));
}

class ThreadAttributes {
 public:
  ThreadAttributes() : rc_(pthread_attr_init(&attr_)) {}
  ~ThreadAttributes() {
    if (rc_ == 0) pthread_attr_destroy(&attr_);
  }
  ThreadAttributes(const ThreadAttributes&) = delete;
  ThreadAttributes& operator=(const ThreadAttributes&) = delete;

  int init_error() const { return rc_; }
  pthread_attr_t* get() { return &attr_; }

 private:
  pthread_attr_t attr_;
  int rc_;
};

struct RecordJob {
  const std::function<manifest::AppRecord()>* make_record;
  std::optional<manifest::AppRecord> record;
  std::exception_ptr failure;
};

// No exception may leave a thread's start routine; it is carried over to the caller.
extern "C" void* run_record_job(void* arg) {
  auto* job = static_cast<RecordJob*>(arg);
  try {
    job->record.emplace((*job->make_record)());
  } catch (...) {
    job->failure = std::current_exception();
  }
  return nullptr;
}

}  // namespace

manifest::AppRecord build_record_on_thread(const std::function<manifest::AppRecord()>& make_record,
                                           std::size_t stack_size) {
  ThreadAttributes attributes;
  if (attributes.init_error() != 0) fail_thread(attributes.init_error());
  if (int rc = pthread_attr_setstacksize(attributes.get(), stack_size); rc != 0) fail_thread(rc);

  RecordJob job{&make_record, std::nullopt, nullptr};
  pthread_t thread;
  if (int rc = pthread_create(&thread, attributes.get(), run_record_job, &job); rc != 0) {
    fail_thread(rc);
  }
  // Joining a thread of our own that nobody else joins cannot fail.
  if (pthread_join(thread, nullptr) != 0) std::abort();

  if (job.failure) std::rethrow_exception(job.failure);
  return std::move(*job.record);
}

manifest::AppRecord build_record_on_thread(
    const std::function<manifest::AppRecord()>& make_record) {
  return build_record_on_thread(make_record, kRecordThreadStackSize);
}

void start(std::unique_ptr<shell::Builder> builder,
           std::function<manifest::AppRecord()> make_record) {
  namespace plugins = shell::plugins;
  builder->plugin(plugins::dialog())
      .plugin(plugins::notification())
      .plugin(plugins::autostart(plugins::LaunchMethod::LaunchAgent, {}))
      .plugin(plugins::updater())
      .plugin(plugins::process());
  builder->setup(setup_tray).on_window_event(MainWindowEvents{}).invoke_handler(handle_command);

  constexpr std::string_view kFailed = "erro ao iniciar o Zenquil Corvane: ";
  // A record that cannot be made fails the start like a build that fails, not with the
  // runtime's own words about an exception nobody caught.
  std::optional<manifest::AppRecord> record;
  try {
    record.emplace(build_record_on_thread(make_record));
  } catch (const std::exception& e) {
    fail_start(std::string(kFailed) + "the application record could not be made: " + e.what());
  } catch (...) {
    fail_start(std::string(kFailed) + "the application record could not be made");
  }

  auto built = builder->build(std::move(*record));
  if (!built) fail_start(std::string(kFailed) + built.error());
  std::unique_ptr<shell::RunningApp> app = std::move(*built);
  app->run(on_run_event);
  // The compiler cannot see through a virtual [[noreturn]]; the loop never comes back.
  std::abort();
}

void on_run_event(shell::App& app, const shell::RunEvent& event) {
  // Whether some window is visible does not matter: the main window comes back either way.
  if (event.kind == shell::RunEventKind::Reopen) show_main_window(app);
  if (event.kind == shell::RunEventKind::TrayIconLost) keep_main_window_reachable(app);
}

void show_main_window(shell::App& app) {
  std::shared_ptr<shell::Window> window = app.get_webview_window(kMainWindowLabel);
  if (!window) return;
  // Each step is tried whatever became of the one before, so a failed show still focuses.
  (void)window->show();
  // Unknown counts as minimised: restoring a window that is not minimised changes nothing.
  Result<bool> minimized = window->is_minimized();
  if (!minimized || *minimized) (void)window->unminimize();
  (void)window->set_focus();
}

}  // namespace corvane::native
