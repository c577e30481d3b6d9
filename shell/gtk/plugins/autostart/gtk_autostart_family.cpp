// Launch at login for pages, on the facility the running application keeps (the same one
// the host's "is_autostart" and "set_autostart" use). Its errors reach the page unchanged.
#include "shell/bridge/operation_family.h"
#include "shell/gtk/families/gtk_families.h"
#include "shell/gtk/gtk_app.h"

namespace corvane::shell::gtk {

namespace {

void answer(Invoke& call, const Result<void>& done) {
  if (!done) return call.responder.reject(done.error());
  call.responder.resolve(nullptr);
}

}  // namespace

std::shared_ptr<CommandFamily> make_autostart_family(GtkShellApp& app) {
  auto family = std::make_shared<OperationFamily>("autostart");
  GtkShellApp* shell = &app;
  family->on("enable", [shell](Invoke& call) { answer(call, shell->autostart().enable()); });
  family->on("disable", [shell](Invoke& call) { answer(call, shell->autostart().disable()); });
  family->on("is_enabled", [shell](Invoke& call) {
    Result<bool> enabled = shell->autostart().is_enabled();
    if (!enabled) return call.responder.reject(enabled.error());
    call.responder.resolve(*enabled);
  });
  return family;
}

}  // namespace corvane::shell::gtk
