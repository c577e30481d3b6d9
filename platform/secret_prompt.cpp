#include "platform/secret_prompt.h"

#include "platform/glib_ptr.h"
#include "platform/private_context.h"

// libsecret's own unlock and create calls wait for a prompt without end, or until their
// cancellable is cancelled; then they dismiss the prompt, which takes gnome-keyring 42 down,
// and never call back (libsecret 0.20.5). So the two requests and their prompt are driven
// here over the service's own D-Bus interface, as libsecret drives them, with a deadline of
// our own.
namespace corvane::platform {

namespace {

constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";
constexpr const char* kPromptInterface = "org.freedesktop.Secret.Prompt";
constexpr const char* kNone = "/";  // the object path the service answers for "none"
constexpr const char* kUnanswered = "the prompt was not answered in time";
constexpr const char* kDismissed = "the prompt was dismissed";

// The service as the prompt's messages address it: its unique name, so that a Completed
// signal from any other sender is no answer.
struct Endpoint {
  GDBusConnection* connection;
  GCharPtr owner;
  std::string service_path;
};

Result<Endpoint> endpoint_of(SecretService* service) {
  auto* proxy = G_DBUS_PROXY(service);
  GCharPtr owner(g_dbus_proxy_get_name_owner(proxy));
  if (!owner) return error("the Secret Service has left the bus");
  return Endpoint{g_dbus_proxy_get_connection(proxy), std::move(owner),
                  g_dbus_proxy_get_object_path(proxy)};
}

// A request that answers at once with its result, or with a prompt to run first.
Result<GVariantPtr> call_service(const Endpoint& at, const char* method, GVariant* arguments,
                                 const char* reply_type) {
  GErrorPtr failure;
  GVariantPtr reply(g_dbus_connection_call_sync(
      at.connection, at.owner.get(), at.service_path.c_str(), kServiceInterface, method, arguments,
      G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, out(failure)));
  if (!reply) return error(message_of(failure, "the Secret Service did not answer"));
  return reply;
}

struct PromptState {
  bool completed = false;
  bool dismissed = false;
  GVariantPtr result;
};

void on_completed(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                  GVariant* parameters, gpointer data) {
  auto* prompt = static_cast<PromptState*>(data);
  if (prompt->completed || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(bv)"))) return;
  gboolean dismissed = FALSE;
  GVariant* result = nullptr;
  g_variant_get(parameters, "(bv)", &dismissed, &result);
  prompt->dismissed = dismissed != FALSE;
  prompt->result.reset(result);
  prompt->completed = true;
}

class Subscription {
 public:
  Subscription(GDBusConnection* connection, guint id) : connection_(connection), id_(id) {}
  ~Subscription() { g_dbus_connection_signal_unsubscribe(connection_, id_); }
  Subscription(const Subscription&) = delete;
  Subscription& operator=(const Subscription&) = delete;

 private:
  GDBusConnection* connection_;
  guint id_;
};

// Shows the prompt and gives the result it completed with. Everything it starts answers on
// a context of its own, so the caller's loop stays still, as the command's caller expects.
Result<GVariantPtr> run_prompt(const Endpoint& at, const char* prompt_path,
                               std::chrono::steady_clock::time_point deadline) {
  PrivateContext context;
  PromptState prompt;
  Subscription completed(
      at.connection, g_dbus_connection_signal_subscribe(
                         at.connection, at.owner.get(), kPromptInterface, "Completed", prompt_path,
                         nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_completed, &prompt, nullptr));

  // The service answers at once and shows the dialog afterwards. No window of ours to attach
  // the dialog to: the host's commands know no window.
  GErrorPtr failure;
  GVariantPtr shown(
      g_dbus_connection_call_sync(at.connection, at.owner.get(), prompt_path, kPromptInterface,
                                  "Prompt", g_variant_new("(s)", ""), nullptr,
                                  G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, out(failure)));
  if (!shown) return error(message_of(failure, "the prompt could not be shown"));

  // At the deadline the wait ends, but the dialog stays up for the person to answer or
  // cancel. The protocol's Dismiss would take it away, yet gnome-keyring 42 aborts when an
  // unlock prompt is dismissed with its dialog showing. An answer that comes later does no
  // harm: nobody waits for it any more, and the next command finds the keyring unlocked
  // (or the new collection made).
  if (!context.run_until([&prompt] { return prompt.completed; }, deadline)) {
    return error(kUnanswered);
  }
  if (prompt.dismissed) return error(kDismissed);
  return std::move(prompt.result);
}

bool lists_path(GVariant* paths, const std::string& path) {
  if (paths == nullptr || !g_variant_is_of_type(paths, G_VARIANT_TYPE("ao"))) return false;
  GVariantIter iter;
  g_variant_iter_init(&iter, paths);
  const gchar* listed = nullptr;
  while (g_variant_iter_next(&iter, "&o", &listed)) {
    if (path == listed) return true;
  }
  return false;
}

}  // namespace

Result<void> unlock_object(SecretService* service, const std::string& object_path,
                           std::chrono::steady_clock::time_point deadline) {
  auto at = endpoint_of(service);
  if (!at) return error(at.error());
  const gchar* objects[] = {object_path.c_str(), nullptr};
  auto reply = call_service(*at, "Unlock", g_variant_new("(^ao)", objects), "(aoo)");
  if (!reply) return error(reply.error());

  GVariantPtr unlocked(g_variant_get_child_value(reply->get(), 0));
  const gchar* prompt_path = nullptr;
  g_variant_get_child(reply->get(), 1, "&o", &prompt_path);
  if (g_strcmp0(prompt_path, kNone) != 0) {
    auto outcome = run_prompt(*at, prompt_path, deadline);
    if (!outcome) return error(outcome.error());
    unlocked = std::move(*outcome);
  }
  if (!lists_path(unlocked.get(), object_path)) return error("the object stayed locked");
  return success();
}

Result<std::string> create_default_collection(SecretService* service, const std::string& label,
                                              std::chrono::steady_clock::time_point deadline) {
  auto at = endpoint_of(service);
  if (!at) return error(at.error());
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&properties, "{sv}", "org.freedesktop.Secret.Collection.Label",
                        g_variant_new_string(label.c_str()));
  auto reply = call_service(*at, "CreateCollection",
                            g_variant_new("(a{sv}s)", &properties, "default"), "(oo)");
  if (!reply) return error(reply.error());

  const gchar* collection_path = nullptr;
  const gchar* prompt_path = nullptr;
  g_variant_get(reply->get(), "(&o&o)", &collection_path, &prompt_path);
  if (g_strcmp0(collection_path, kNone) != 0) return std::string(collection_path);

  auto outcome = run_prompt(*at, prompt_path, deadline);
  if (!outcome) return error(outcome.error());
  if (!*outcome || !g_variant_is_of_type(outcome->get(), G_VARIANT_TYPE_OBJECT_PATH)) {
    return error("the prompt gave no collection");
  }
  return std::string(g_variant_get_string(outcome->get(), nullptr));
}

}  // namespace corvane::platform
