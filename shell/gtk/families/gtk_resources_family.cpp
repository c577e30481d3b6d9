/*
 * Registers the "resources" family, whose one operation, close, decodes an unsigned rid and
 * releases it from the calling window's handles, answering null on success.
 */
#include "shell/bridge/family_args.h"
#include "shell/bridge/operation_family.h"
#include "shell/gtk/families/gtk_families.h"
#include "shell/gtk/families/gtk_resources.h"
#include "shell/gtk/gtk_app.h"

namespace corvane::shell::gtk {

std::shared_ptr<CommandFamily> make_resources_family(GtkShellApp& app) {
  auto family = std::make_shared<OperationFamily>("resources");
  family->on("close", [&app](Invoke& call) {
    auto rid = decode_arg<std::uint64_t>(call, "rid", read_unsigned);
    if (!rid) return call.responder.reject(rid.error());
    // call.window_label scopes the lookup, so a page closes only ids its own window holds; the
    // table's error is passed back as is.
    if (auto closed = close_resource(app, call.window_label, *rid); !closed) {
      return call.responder.reject(closed.error());
    }
    call.responder.resolve(nullptr);
  });
  return family;
}

}  // namespace corvane::shell::gtk
