// Self-update for pages: check, download (with progress reported to the page), install,
// and download-and-install, configured from the record's update settings. Each operation
// blocks on the network or the disk, so it runs on a worker thread of its own and answers
// on the main thread. One operation runs at a time; a second one while it runs is refused
// with a text that names both.
#include <glib.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "shell/bridge/family_args.h"
#include "shell/bridge/operation_family.h"
#include "shell/gtk/families/gtk_families.h"
#include "shell/gtk/gtk_app.h"
#include "shell/plugins/updater/update_install.h"
#include "shell/plugins/updater/updater.h"

namespace corvane::shell::gtk {

namespace {

// Progress reports are at most this close together; a download of many small chunks
// would otherwise flood the page with one script run a chunk.
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

// Runs `task` on the main thread, from any thread.
void post_to_main(std::function<void()> task) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto* job = static_cast<std::function<void()>*>(data);
        try {
          (*job)();
        } catch (...) {
          // Nothing may be thrown into GLib; an answer that could not be sent is lost.
        }
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(task)),
      [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

using Work = std::function<Result<Json>(Updater&, const ProgressCallback&)>;

class UpdaterService : public std::enable_shared_from_this<UpdaterService> {
 public:
  explicit UpdaterService(GtkShellApp& app) : app_(app) {}

  // On the main thread.
  void start(Invoke& call, const std::string& operation, bool reports_progress, Work work) {
    if (pending_) {
      return call.responder.reject("the updater is still busy with \"" + running_ + "\"; \"" +
                                   operation + "\" can start once it has finished");
    }
    std::optional<std::uint64_t> on_event;
    if (reports_progress) {
      auto handler = decode_optional_arg<std::uint64_t>(call, "onEvent", read_unsigned);
      if (!handler) return call.responder.reject(handler.error());
      on_event = *handler;
    }
    auto updater = this->updater();
    if (!updater) return call.responder.reject(updater.error());

    // The call's answer stays on the main thread: the worker never holds it, so the web
    // view's reply is never touched, nor released, from another thread.
    pending_.emplace(call.responder);
    running_ = operation;
    auto self = shared_from_this();
    // Progress goes to the page that asked, and stops when that page is replaced.
    PageRef page = app_.current_page(call.window_label);
    std::shared_ptr<Updater> shared = *updater;
    try {
      std::thread([self, shared, page, on_event, work = std::move(work)] {
        self->run(*shared, page, on_event, work);
      }).detach();
    } catch (const std::exception& e) {
      pending_.reset();
      call.responder.reject(std::string("cannot start the updater's thread: ") + e.what());
    }
  }

 private:
  // Made on the first operation and kept: it remembers the offer of the last check and
  // the file of the last download.
  Result<std::shared_ptr<Updater>> updater() {
    if (updater_) return updater_;
    auto settings = updater_settings(app_.record().config);
    if (!settings) return Error{settings.error()};
    auto installed = running_executable();
    if (!installed) return Error{installed.error()};
    updater_ =
        std::make_shared<Updater>(std::move(*settings), app_.record().config.version,
                                  std::move(*installed), ClientSettings{test_update_ca_file()});
    return updater_;
  }

  // On the worker thread.
  void run(Updater& updater, const PageRef& page, std::optional<std::uint64_t> on_event,
           const Work& work) {
    struct Seen {
      std::uint64_t received = 0;
      std::optional<std::uint64_t> total;
      bool reported = true;
      std::chrono::steady_clock::time_point last{};
    } seen;
    auto self = shared_from_this();
    auto report = [&](std::uint64_t received, std::optional<std::uint64_t> total) {
      post_to_main([self, page, handler = *on_event, received, total] {
        self->app_.deliver_to_page(page, handler, Json(progress_json(received, total)));
      });
      seen.reported = true;
      seen.last = std::chrono::steady_clock::now();
    };
    ProgressCallback progress;
    if (on_event) {
      progress = [&](std::uint64_t received, std::optional<std::uint64_t> total) {
        seen.received = received;
        seen.total = total;
        seen.reported = false;
        const bool whole = total && received >= *total;
        if (whole || std::chrono::steady_clock::now() - seen.last >= kProgressInterval) {
          report(received, total);
        }
      };
    }

    Result<Json> outcome = error("the updater stopped");
    try {
      outcome = work(updater, progress);
    } catch (const std::exception& e) {
      outcome = error(std::string("the updater failed: ") + e.what());
    } catch (...) {
      outcome = error("the updater failed");
    }
    // The last bytes are reported before the answer, which the page sees after them.
    if (on_event && !seen.reported) report(seen.received, seen.total);
    post_to_main([self, outcome = std::move(outcome)] { self->finish(outcome); });
  }

  // On the main thread.
  void finish(const Result<Json>& outcome) {
    std::optional<Responder> responder = std::move(pending_);
    pending_.reset();
    running_.clear();
    if (!responder) return;
    if (outcome) {
      responder->resolve(*outcome);
    } else {
      responder->reject(outcome.error());
    }
  }

  GtkShellApp& app_;
  std::shared_ptr<Updater> updater_;
  std::optional<Responder> pending_;
  std::string running_;
};

Result<Json> done(const Result<void>& result) {
  if (!result) return Error{result.error()};
  return Json(nullptr);
}

}  // namespace

std::shared_ptr<CommandFamily> make_updater_family(GtkShellApp& app) {
  auto family = std::make_shared<OperationFamily>("updater");
  auto service = std::make_shared<UpdaterService>(app);

  // {} -> null, or {"version", "currentVersion", "notes", "date"} when a newer release is offered
  family->on("check", [service](Invoke& call) {
    service->start(call, "check", false, [](Updater& updater, const ProgressCallback&) {
      auto offer = updater.check();
      if (!offer) return Result<Json>(Error{offer.error()});
      return Result<Json>(Json(offer_json(*offer)));
    });
  });
  // {onEvent?: callback id} -> null; the callback gets {"downloaded", "total"} as bytes arrive
  family->on("download", [service](Invoke& call) {
    service->start(call, "download", true, [](Updater& updater, const ProgressCallback& progress) {
      return done(updater.download(progress));
    });
  });
  // {} -> null
  family->on("install", [service](Invoke& call) {
    service->start(call, "install", false, [](Updater& updater, const ProgressCallback&) {
      return done(updater.install());
    });
  });
  // {onEvent?: callback id} -> null
  family->on("download_and_install", [service](Invoke& call) {
    service->start(call, "download_and_install", true,
                   [](Updater& updater, const ProgressCallback& progress) {
                     return done(updater.download_and_install(progress));
                   });
  });
  return family;
}

}  // namespace corvane::shell::gtk
