#include <array>

#include "shell/bridge/family_args.h"
#include "shell/bridge/operation_family.h"
#include "shell/gtk/families/gtk_families.h"
#include "shell/gtk/gtk_app.h"

#ifndef CORVANE_SHELL_VERSION
#error "the build defines the shell's version"
#endif

namespace corvane::shell::gtk {

namespace {

// A release is the bare executable, which carries everything else inside it and replaces
// itself on update; it comes in no installer package.
constexpr std::string_view kBundleType = "executable";

// The run events a page may listen to, and the bus names they travel under.
struct AppEvent {
  RunEventKind kind;
  std::string_view name;
};
constexpr std::array<AppEvent, 2> kAppEvents = {{
    {RunEventKind::Reopen, "reopen"},
    {RunEventKind::ExitRequested, "exit-requested"},
}};

std::string bus_name(std::string_view event) { return "shell://app/" + std::string(event); }

Result<std::string> app_event(const Invoke& call) {
  auto name = decode_arg<std::string>(call, "event", read_string);
  if (!name) return name;
  // The list of known names is built during the scan and is only used when nothing matched, giving
  // "reopen, exit-requested".
  std::string known;
  for (const AppEvent& event : kAppEvents) {
    if (event.name == *name) return bus_name(event.name);
    known += known.empty() ? "" : ", ";
    known += event.name;
  }
  return error(argument_error(call.command, "event",
                              "the application has no event " +
                                  Json(*name).dump(-1, ' ', false, Json::error_handler_t::replace) +
                                  " on this system; it has " + known));
}

}  // namespace

void forward_run_event(GtkShellApp& app, const RunEvent& event) {
  for (const AppEvent& known : kAppEvents) {
    if (known.kind != event.kind) continue;
    Json payload = Json::object();
    // Reopen gets {"hasVisibleWindows": …} and ExitRequested gets {"code": …}. A kind missing from
    // kAppEvents is never emitted.
    if (event.kind == RunEventKind::Reopen) {
      payload["hasVisibleWindows"] = event.has_visible_windows;
    }
    if (event.kind == RunEventKind::ExitRequested) payload["code"] = event.exit_code;
    app.events().emit(bus_name(known.name), payload);
  }
}

std::shared_ptr<CommandFamily> make_app_family(GtkShellApp& app) {
  auto family = std::make_shared<OperationFamily>("app");
  // Registers an operation that resolves with value() evaluated at each call, so the record is
  // read when the page asks. `family` is captured by reference, which holds only while this
  // function runs.
  const auto answer = [&family](std::string operation, auto value) {
    family->on(std::move(operation), [value](Invoke& call) { call.responder.resolve(value()); });
  };
  answer("version", [&app] { return Json(app.record().config.version); });
  answer("name", [&app] { return Json(app.record().package_info.name); });
  answer("shell_version", [] { return Json(CORVANE_SHELL_VERSION); });
  answer("bundle_identifier", [&app] { return Json(app.record().config.identifier); });
  answer("bundle_type", [] { return Json(kBundleType); });
  answer("supports_multiple_windows", [] { return Json(true); });

  family->on("register_listener", [&app](Invoke& call) {
    auto event = app_event(call);
    if (!event) return call.responder.reject(event.error());
    listen_for_caller(app, call, *event);
  });
  family->on("remove_listener", [&app](Invoke& call) {
    auto event = app_event(call);
    if (!event) return call.responder.reject(event.error());
    // Unlike the event family, the listener id comes from the "id" key here.
    unlisten_for_caller(app, call, *event, "id");
  });
  return family;
}

}  // namespace corvane::shell::gtk
