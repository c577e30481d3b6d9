// The command families the GTK backend serves, one factory a family, each in a file of
// its own. The application registers them all when it is built.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "shell/app.h"
#include "shell/bridge/dispatch.h"

namespace corvane::shell::gtk {

class GtkShellApp;

std::shared_ptr<CommandFamily> make_window_family(GtkShellApp& app);
std::shared_ptr<CommandFamily> make_webview_family(GtkShellApp& app);
std::shared_ptr<CommandFamily> make_event_family(GtkShellApp& app);
std::shared_ptr<CommandFamily> make_app_family(GtkShellApp& app);
std::shared_ptr<CommandFamily> make_path_family(GtkShellApp& app);
std::shared_ptr<CommandFamily> make_process_family(GtkShellApp& app);
std::shared_ptr<CommandFamily> make_resources_family(GtkShellApp& app);
std::shared_ptr<CommandFamily> make_dialog_family(GtkShellApp& app);
std::shared_ptr<CommandFamily> make_notification_family(GtkShellApp& app);
std::shared_ptr<CommandFamily> make_autostart_family(GtkShellApp& app);
std::shared_ptr<CommandFamily> make_updater_family(GtkShellApp& app);
std::shared_ptr<CommandFamily> make_menu_family(GtkShellApp& app);
std::shared_ptr<CommandFamily> make_tray_family(GtkShellApp& app);
std::shared_ptr<CommandFamily> make_image_family(GtkShellApp& app);

// Listening on the application's event bus for the calling window, for the event family
// and the app family's own events: the page callback is the call's "handler" and the
// answer the listener id. Stopping takes the listener id from the call's `id_key`.
void listen_for_caller(GtkShellApp& app, Invoke& call, const std::string& event);
void unlisten_for_caller(GtkShellApp& app, Invoke& call, const std::string& event,
                         std::string_view id_key);

// Hands the run events pages may listen to (through the app family) to their listeners.
void forward_run_event(GtkShellApp& app, const RunEvent& event);

}  // namespace corvane::shell::gtk
