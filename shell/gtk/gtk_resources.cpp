#include "shell/gtk/gtk_resources.h"

#include <map>

namespace corvane::shell::gtk {

ResourceTable& resources(GtkShellApp& app) {
  // Never destroyed: the objects hold GTK widgets, which must not be torn down by static
  // destructors once the event loop has ended and the process is on its way out.
  static auto* tables = new std::map<const GtkShellApp*, ResourceTable>();
  return (*tables)[&app];
}

Result<void> close_resource(GtkShellApp& app, std::string_view owner, ResourceId rid) {
  return resources(app).close(owner, rid);
}

void release_window_resources(GtkShellApp& app, std::string_view owner) {
  resources(app).close_all(owner);
}

}  // namespace corvane::shell::gtk
