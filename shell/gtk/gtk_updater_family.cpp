/*
 * Builds the updater command family as an OperationFamily named "updater" with no operations
 * registered on it.
 */
#include "shell/gtk/gtk_families.h"
#include "shell/gtk/gtk_app.h"
#include "shell/operation_family.h"

namespace corvane::shell::gtk {

std::shared_ptr<CommandFamily> make_updater_family(GtkShellApp&) {
  return std::make_shared<OperationFamily>("updater");
}

}  // namespace corvane::shell::gtk
