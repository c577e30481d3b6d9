/*
 * Thin forwarders from the GTK backend to the application's single ResourceTable, so callers need
 * only the forward-declared GtkShellApp.
 */
#include "shell/gtk/families/gtk_resources.h"

#include "shell/gtk/gtk_app.h"

namespace corvane::shell::gtk {

ResourceTable& resources(GtkShellApp& app) { return app.resources(); }

Result<void> close_resource(GtkShellApp& app, std::string_view owner, ResourceId rid) {
  return app.resources().close(owner, rid);
}

void release_window_resources(GtkShellApp& app, std::string_view owner) {
  app.resources().close_all(owner);
}

}  // namespace corvane::shell::gtk
