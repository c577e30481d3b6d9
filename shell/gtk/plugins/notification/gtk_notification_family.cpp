// The notification family over the desktop's notification service (libnotify on the
// session bus). Permission here means that a notification server answers: there is nobody
// to ask. The service is asked asynchronously, and libnotify's blocking calls run on a
// worker, so the event loop never waits on a slow or absent server.
#include <libnotify/notify.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "shell/bridge/operation_family.h"
#include "shell/gtk/families/gtk_families.h"
#include "shell/gtk/gtk_app.h"
#include "shell/plugins/notification/notification_page_script.h"
#include "shell/plugins/notification/notification_request.h"

namespace corvane::shell::gtk {

namespace {

constexpr const char* kServiceName = "org.freedesktop.Notifications";
constexpr const char* kServicePath = "/org/freedesktop/Notifications";
constexpr int kServiceTimeoutMs = 10000;
constexpr const char* kDefaultAction = "default";  // a click on the notification itself

// Asks the session bus whether a notification server answers; `done` runs on the main
// thread. The bus may start an activatable server for the question.
void probe_service(std::function<void(bool)> done) {
  struct Probe {
    std::function<void(bool)> done;
    void finish(bool answers) {
      try {
        done(answers);
      } catch (...) {
      }
      delete this;
    }
  };
  auto* probe = new Probe{std::move(done)};
  g_bus_get(
      G_BUS_TYPE_SESSION, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        auto* probe = static_cast<Probe*>(data);
        GError* raw = nullptr;
        GDBusConnection* bus = g_bus_get_finish(result, &raw);
        platform::GErrorPtr failed(raw);
        if (bus == nullptr) return probe->finish(false);
        g_dbus_connection_call(
            bus, kServiceName, kServicePath, kServiceName, "GetServerInformation", nullptr,
            G_VARIANT_TYPE("(ssss)"), G_DBUS_CALL_FLAGS_NONE, kServiceTimeoutMs, nullptr,
            [](GObject* source, GAsyncResult* reply_result, gpointer data) {
              auto* probe = static_cast<Probe*>(data);
              GError* raw = nullptr;
              GVariant* reply =
                  g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), reply_result, &raw);
              platform::GErrorPtr failed(raw);
              if (reply != nullptr) g_variant_unref(reply);
              probe->finish(reply != nullptr);
            },
            probe);
        g_object_unref(bus);
      },
      probe);
}

// libnotify keeps one connection to the server without a lock of its own: every call that
// talks to the server runs on a worker, one at a time.
std::mutex& service_lock() {
  static std::mutex lock;
  return lock;
}

using ServiceCall = std::function<bool(GError**)>;
using ServiceDone = std::function<void(Result<void>)>;

void on_worker(ServiceCall work, ServiceDone done) {
  struct Job {
    ServiceCall work;
    ServiceDone done;
    std::string failure;
    bool ok = false;
  };
  auto* job = new Job{std::move(work), std::move(done), {}, false};
  GTask* task = g_task_new(
      nullptr, nullptr,
      [](GObject*, GAsyncResult* result, gpointer) {
        auto* job = static_cast<Job*>(g_task_get_task_data(G_TASK(result)));
        try {
          job->done(job->ok ? Result<void>(success()) : Result<void>(error(job->failure)));
        } catch (...) {
        }
      },
      nullptr);
  g_task_set_task_data(task, job, [](gpointer data) { delete static_cast<Job*>(data); });
  g_task_run_in_thread(task, [](GTask* task, gpointer, gpointer data, GCancellable*) {
    auto* job = static_cast<Job*>(data);
    try {
      std::lock_guard<std::mutex> hold(service_lock());
      GError* raw = nullptr;
      job->ok = job->work(&raw);
      platform::GErrorPtr failed(raw);
      if (!job->ok) job->failure = failed ? failed->message : "the notification service failed";
    } catch (...) {
      job->ok = false;
      job->failure = "the notification service failed";
    }
    g_task_return_boolean(task, TRUE);
  });
  g_object_unref(task);
}

class Notifications : public std::enable_shared_from_this<Notifications> {
 public:
  explicit Notifications(GtkShellApp& app) : app_(app) {
    initialised_ = notify_is_initted() || notify_init(app.record().config.product_name.c_str());
  }

  // Everything a page registered goes with the page: its notifications may stay on the
  // screen, but report their clicks and closing to no page any more.
  void page_gone(const std::string& label) {
    for (auto& [serial, shown] : shown_) {
      if (shown.page.label == label) shown.handler.reset();
    }
    std::erase_if(listeners_,
                  [&](const Listener& listener) { return listener.page.label == label; });
  }

  // The page that made a call, taken when the call comes, before any answer of the server.
  PageRef page_of(const Invoke& call) const { return app_.current_page(call.window_label); }

  // Every answer of the service is also the state that pages starting from then on read
  // at once, before any call of theirs could be answered.
  void with_service(std::function<void(bool)> done) {
    if (!initialised_) {
      note_state(false);
      return done(false);
    }
    probe_service([owner = weak_from_this(), done = std::move(done)](bool answers) {
      if (auto self = owner.lock()) self->note_state(answers);
      done(answers);
    });
  }

  void send(const PageRef& page, const NotificationRequest& request, ServiceDone done);
  void remove(const PageRef& page, const std::vector<std::int64_t>& ids);
  void register_action_types(std::vector<ActionType> types) {
    for (ActionType& type : types) action_types_[type.id] = std::move(type.actions);
  }
  void add_listener(const PageRef& page, ListenerRequest listener) {
    listeners_.push_back({page, std::move(listener.event), listener.handler});
  }

 private:
  struct Shown {
    platform::GObjectPtr<NotifyNotification> notification;
    PageRef page;  // the page that showed it
    std::optional<std::int64_t> id;
    std::optional<std::string> tag;
    std::optional<std::uint64_t> handler;
    std::string title, body;
  };
  struct Listener {
    PageRef page;
    std::string event;
    std::uint64_t handler;
  };
  // What libnotify hands back to the callbacks: the notification by its serial, so a
  // notification that is gone by then is simply not found.
  struct Ref {
    std::weak_ptr<Notifications> owner;
    std::uint64_t serial;
  };

  void tell_page(const Shown& shown, const char* type) {
    if (shown.handler) {
      app_.deliver_to_page(shown.page, *shown.handler,
                           Json{{"type", type}, {"id", shown.id ? Json(*shown.id) : Json()}});
    }
  }

  void forget(std::uint64_t serial, const char* type) {
    auto it = shown_.find(serial);
    if (it == shown_.end()) return;
    Shown gone = std::move(it->second);
    shown_.erase(it);
    // A notification that gave its place to another must not report that one's closing.
    g_signal_handlers_disconnect_matched(gone.notification.get(), G_SIGNAL_MATCH_FUNC, 0, 0,
                                         nullptr, reinterpret_cast<gpointer>(on_closed), nullptr);
    tell_page(gone, type);
  }

  void clicked(std::uint64_t serial, const std::string& action) {
    auto it = shown_.find(serial);
    if (it == shown_.end()) return;
    const Shown& shown = it->second;
    if (action == kDefaultAction) tell_page(shown, "click");
    Json performed{{"actionId", action == kDefaultAction ? "tap" : action},
                   {"notification",
                    {{"id", shown.id ? Json(*shown.id) : Json()},
                     {"title", shown.title},
                     {"body", shown.body}}}};
    for (const Listener& listener : listeners_) {
      if (listener.page == shown.page && listener.event == "actionPerformed") {
        app_.deliver_to_page(listener.page, listener.handler, performed);
      }
    }
  }

  void note_state(bool answers) {
    if (state_ == answers) return;
    state_ = answers;
    app_.set_page_script("notification", notification_page_script(permission_state(answers)));
  }

  static void on_closed(NotifyNotification*, gpointer data) {
    auto* ref = static_cast<Ref*>(data);
    if (auto owner = ref->owner.lock()) owner->forget(ref->serial, "close");
  }

  static void on_action(NotifyNotification*, char* action, gpointer data) {
    auto* ref = static_cast<Ref*>(data);
    try {
      if (auto owner = ref->owner.lock()) owner->clicked(ref->serial, action ? action : "");
    } catch (...) {
    }
  }

  GtkShellApp& app_;
  bool initialised_ = false;
  std::optional<bool> state_;  // what the service last answered; nothing before it has
  std::map<std::uint64_t, Shown> shown_;
  std::uint64_t next_serial_ = 1;
  std::map<std::string, std::vector<NotificationAction>> action_types_;
  std::vector<Listener> listeners_;
};

void Notifications::send(const PageRef& page, const NotificationRequest& request,
                         ServiceDone done) {
  std::optional<std::string> icon =
      request.icon ? notification_icon(*request.icon) : std::optional<std::string>();
  NotifyNotification* raw = notify_notification_new(request.title.c_str(), request.body.c_str(),
                                                    icon ? icon->c_str() : nullptr);
  auto notification = platform::GObjectPtr<NotifyNotification>::adopt(raw);
  notify_notification_set_app_name(raw, app_.record().config.product_name.c_str());
  notify_notification_set_hint(raw, "desktop-entry",
                               g_variant_new_string(app_.record().config.identifier.c_str()));
  if (request.silent)
    notify_notification_set_hint(raw, "suppress-sound", g_variant_new_boolean(TRUE));

  const std::uint64_t serial = next_serial_++;
  auto ref = [&] { return new Ref{weak_from_this(), serial}; };
  auto free_ref = [](gpointer data) { delete static_cast<Ref*>(data); };
  notify_notification_add_action(raw, kDefaultAction, "Open", on_action, ref(), free_ref);
  if (request.action_type) {
    auto type = action_types_.find(*request.action_type);
    if (type != action_types_.end()) {
      for (const NotificationAction& action : type->second) {
        notify_notification_add_action(raw, action.id.c_str(), action.title.c_str(), on_action,
                                       ref(), free_ref);
      }
    }
  }

  // An earlier notification of the same tag from the same window, or of the same number
  // from the same page, gives its place on the screen to this one. A tag outlives a reload:
  // the page that comes back replaces what it showed before, and as the earlier page's
  // handler went with it, the replacement reaches no page.
  for (auto it = shown_.begin(); it != shown_.end(); ++it) {
    const Shown& earlier = it->second;
    bool same_tag = request.tag && earlier.tag == request.tag && earlier.page.label == page.label;
    bool same_id = request.id && earlier.id == request.id && earlier.page == page;
    if (!(same_tag || same_id)) continue;
    gint replaced = 0;
    g_object_get(earlier.notification.get(), "id", &replaced, nullptr);
    g_object_set(raw, "id", replaced, nullptr);
    forget(it->first, "replaced");
    break;
  }

  g_signal_connect_data(
      raw, "closed", G_CALLBACK(on_closed), ref(),
      [](gpointer data, GClosure*) { delete static_cast<Ref*>(data); }, GConnectFlags(0));
  shown_[serial] = Shown{platform::GObjectPtr<NotifyNotification>::retain(raw),
                         page,
                         request.id,
                         request.tag,
                         request.handler,
                         request.title,
                         request.body};

  std::weak_ptr<Notifications> owner = weak_from_this();
  on_worker(
      [notification = std::make_shared<platform::GObjectPtr<NotifyNotification>>(
           std::move(notification))](GError** failure) {
        return notify_notification_show(notification->get(), failure) != FALSE;
      },
      [owner, serial, done = std::move(done)](Result<void> shown) {
        if (!shown) {
          if (auto self = owner.lock()) self->forget(serial, "error");
        }
        done(std::move(shown));
      });
}

void Notifications::remove(const PageRef& page, const std::vector<std::int64_t>& ids) {
  for (auto it = shown_.begin(); it != shown_.end();) {
    const Shown& shown = it->second;
    bool named = ids.empty();
    for (std::int64_t id : ids) named = named || (shown.id && *shown.id == id);
    if (shown.page != page || !named) {
      ++it;
      continue;
    }
    auto notification = std::make_shared<platform::GObjectPtr<NotifyNotification>>(
        platform::GObjectPtr<NotifyNotification>::retain(shown.notification.get()));
    // The server's closed signal tells the page; the entry goes then.
    on_worker(
        [notification](GError** failure) {
          return notify_notification_close(notification->get(), failure) != FALSE;
        },
        [](Result<void>) {});
    ++it;
  }
}

std::string no_service_text() { return "no notification server answers on the session bus"; }

}  // namespace

std::shared_ptr<CommandFamily> make_notification_family(GtkShellApp& app) {
  auto notifications = std::make_shared<Notifications>(app);
  app.on_page_gone([weak = std::weak_ptr<Notifications>(notifications)](const std::string& label) {
    if (auto notifications = weak.lock()) notifications->page_gone(label);
  });
  // Asked at once, so that the first pages already start with the state.
  notifications->with_service([](bool) {});
  auto family = std::make_shared<OperationFamily>("notification");

  auto state = [notifications](Invoke& call) {
    Responder responder = call.responder;
    notifications->with_service(
        [responder](bool answers) { responder.resolve(std::string(permission_state(answers))); });
  };
  family->on("is_permission_granted", [notifications](Invoke& call) {
    Responder responder = call.responder;
    notifications->with_service([responder](bool answers) { responder.resolve(answers); });
  });
  // Nobody is asked: the answer is whether the service is there.
  family->on("request_permission", state);
  family->on("permission_state", state);
  family->on("check_permissions", state);

  auto notify = [notifications](Invoke& call) {
    Result<NotificationRequest> request = parse_notify(call);
    if (!request) return call.responder.reject(request.error());
    Responder responder = call.responder;
    PageRef page = notifications->page_of(call);
    notifications->with_service(
        [notifications, responder, page, request = std::move(*request)](bool answers) {
          if (!answers) return responder.reject(no_service_text());
          notifications->send(page, request, [responder](Result<void> shown) {
            if (shown) {
              responder.resolve(nullptr);
            } else {
              responder.reject(shown.error());
            }
          });
        });
  };
  family->on("notify", notify);
  family->on("show", notify);

  family->on("send_batch", [notifications](Invoke& call) {
    auto batch = parse_batch(call);
    if (!batch) return call.responder.reject(batch.error());
    Responder responder = call.responder;
    PageRef page = notifications->page_of(call);
    notifications->with_service(
        [notifications, responder, page, batch = std::move(*batch)](bool answers) {
          if (!answers) return responder.reject(no_service_text());
          if (batch.empty()) return responder.resolve(nullptr);
          struct Tally {
            std::size_t left;
            std::optional<std::string> failure;
          };
          auto tally = std::make_shared<Tally>(Tally{batch.size(), std::nullopt});
          for (const NotificationRequest& request : batch) {
            notifications->send(page, request, [tally, responder](Result<void> shown) {
              if (!shown && !tally->failure) tally->failure = shown.error();
              if (--tally->left > 0) return;
              if (tally->failure) {
                responder.reject(*tally->failure);
              } else {
                responder.resolve(nullptr);
              }
            });
          }
        });
  });

  // Notifications show at once: none is ever pending, and the server does not say which
  // of ours it still shows.
  family->on("list_pending", [](Invoke& call) { call.responder.resolve(Json::array()); });
  family->on("list_delivered", [](Invoke& call) { call.responder.resolve(Json::array()); });
  family->on("cancel_pending", [](Invoke& call) {
    auto ids = parse_notification_ids(call);
    if (!ids) return call.responder.reject(ids.error());
    call.responder.resolve(nullptr);
  });
  family->on("remove_delivered", [notifications](Invoke& call) {
    auto ids = parse_notification_ids(call);
    if (!ids) return call.responder.reject(ids.error());
    notifications->remove(notifications->page_of(call), *ids);
    call.responder.resolve(nullptr);
  });
  family->on("register_action_types", [notifications](Invoke& call) {
    auto types = parse_action_types(call);
    if (!types) return call.responder.reject(types.error());
    notifications->register_action_types(std::move(*types));
    call.responder.resolve(nullptr);
  });
  family->on("register_listener", [notifications](Invoke& call) {
    auto listener = parse_listener(call);
    if (!listener) return call.responder.reject(listener.error());
    notifications->add_listener(notifications->page_of(call), std::move(*listener));
    call.responder.resolve(nullptr);
  });

  for (const char* channel_operation : {"list_channels", "create_channel", "delete_channel"}) {
    family->on(channel_operation, [](Invoke& call) {
      answer_unsupported(call, "notification channels exist only on mobile systems");
    });
  }
  return family;
}

}  // namespace corvane::shell::gtk
