/*
 * Makes the "resources" command family as a plain OperationFamily.
 */
#include "shell/gtk/gtk_families.h"
#include "shell/gtk/gtk_app.h"
#include "shell/operation_family.h"

namespace corvane::shell::gtk {

std::shared_ptr<CommandFamily> make_resources_family(GtkShellApp&) {
  return std::make_shared<OperationFamily>("resources");
}

}  // namespace corvane::shell::gtk
