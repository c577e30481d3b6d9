// Serving the embedded web files under the application origin.
#pragma once

#include <webkit2/webkit2.h>

namespace corvane::shell::gtk {

class GtkShellApp;

void register_app_scheme(WebKitWebContext* context, const GtkShellApp& app);

}  // namespace corvane::shell::gtk
