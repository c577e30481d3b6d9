// Serving the embedded web files under the application origin.
#pragma once

#include <webkit2/webkit2.h>

namespace corvane::shell::gtk {

// The application origin: our own scheme with the host "localhost".
inline constexpr const char* kAppScheme = "corvane";
inline constexpr const char* kAppOrigin = "corvane://localhost";

class GtkShellApp;

void register_app_scheme(WebKitWebContext* context, const GtkShellApp& app);

}  // namespace corvane::shell::gtk
