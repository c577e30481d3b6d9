/*
 * Makes the "process" command family as a plain OperationFamily.
 */
#include "shell/gtk/gtk_families.h"
#include "shell/gtk/gtk_app.h"
#include "shell/operation_family.h"

namespace corvane::shell::gtk {

std::shared_ptr<CommandFamily> make_process_family(GtkShellApp&) {
  return std::make_shared<OperationFamily>("process");
}

}  // namespace corvane::shell::gtk
