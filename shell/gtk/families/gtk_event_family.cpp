#include "shell/bridge/family_args.h"
#include "shell/bridge/operation_family.h"
#include "shell/families/event_bus.h"
#include "shell/gtk/families/gtk_families.h"
#include "shell/gtk/gtk_app.h"

namespace corvane::shell::gtk {

namespace {

// Names under "shell://" are the shell's own notices (a window's destruction, the run
// events); a page may listen to them but not send them, so none can be forged.
constexpr std::string_view kShellEvents = "shell://";

Result<std::string> event_name(const Invoke& call) {
  auto name = decode_arg<std::string>(call, "event", read_string);
  if (!name) return name;
  if (!EventBus::valid_event_name(*name)) {
    return error(
        argument_error(call.command, "event",
                       "an event name is letters, digits and \"-/:_\", not " +
                           Json(*name).dump(-1, ' ', false, Json::error_handler_t::replace)));
  }
  return name;
}

Result<std::string> sendable_event_name(const Invoke& call) {
  auto name = event_name(call);
  // Only a name that was read is checked for the prefix; a decoding error passes through
  // unchanged.
  if (name && name->starts_with(kShellEvents)) {
    return error(argument_error(
        call.command, "event",
        "events under " + std::string(kShellEvents) + " are sent by the shell alone"));
  }
  return name;
}

// An absent payload, a non-object body or an explicit null all give null.
Json payload_of(const Invoke& call) {
  const Json* args = std::get_if<Json>(&call.body);
  if (args == nullptr || !args->is_object()) return nullptr;
  auto it = args->find("payload");
  return it == args->end() ? Json(nullptr) : *it;
}

}  // namespace

void listen_for_caller(GtkShellApp& app, Invoke& call, const std::string& event) {
  auto handler = decode_arg<std::uint64_t>(call, "handler", read_unsigned);
  if (!handler) return call.responder.reject(handler.error());
  // The answer is the listener id that the bus returns, which the page later passes back to
  // unlisten.
  call.responder.resolve(app.events().listen(call.window_label, event, *handler));
}

void unlisten_for_caller(GtkShellApp& app, Invoke& call, const std::string& event,
                         std::string_view id_key) {
  auto id = decode_arg<std::uint64_t>(call, id_key, read_unsigned);
  if (!id) return call.responder.reject(id.error());
  // Fails for an unknown id, or for an id that belongs to another window or another event; the
  // call is then rejected with all three named.
  if (!app.events().unlisten(call.window_label, event, *id)) {
    return call.responder.reject("no listener " + std::to_string(*id) + " of the event " + event +
                                 " in the window " + call.window_label);
  }
  call.responder.resolve(nullptr);
}

std::shared_ptr<CommandFamily> make_event_family(GtkShellApp& app) {
  auto family = std::make_shared<OperationFamily>("event");
  family->on("emit", [&app](Invoke& call) {
    auto event = sendable_event_name(call);
    if (!event) return call.responder.reject(event.error());
    app.events().emit(*event, payload_of(call));
    call.responder.resolve(nullptr);
  });
  family->on("emit_to", [&app](Invoke& call) {
    // The target is read before the event name, so a missing target is the error reported first.
    auto target = decode_arg<std::string>(call, "target", read_string);
    if (!target) return call.responder.reject(target.error());
    auto event = sendable_event_name(call);
    if (!event) return call.responder.reject(event.error());
    // A target that does not listen (or is not open) simply reaches nobody, as with emit.
    app.events().emit_to(*target, *event, payload_of(call));
    call.responder.resolve(nullptr);
  });
  family->on("listen", [&app](Invoke& call) {
    auto event = event_name(call);
    if (!event) return call.responder.reject(event.error());
    listen_for_caller(app, call, *event);
  });
  family->on("unlisten", [&app](Invoke& call) {
    auto event = event_name(call);
    if (!event) return call.responder.reject(event.error());
    unlisten_for_caller(app, call, *event, "eventId");
  });
  return family;
}

}  // namespace corvane::shell::gtk
