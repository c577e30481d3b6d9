// The page-held objects of the GTK backend (menus, menu items, tray icons, images), kept
// per application in one ResourceTable. The "resources" family's close, the families that
// make these objects and the window teardown all go through here.
#pragma once

#include <string_view>

#include "platform/result.h"
#include "shell/families/resource_table.h"

namespace corvane::shell::gtk {

class GtkShellApp;

// The application's table. Only the main thread uses it.
ResourceTable& resources(GtkShellApp& app);

// What "plugin:resources|close" does: releases the handle `rid` of the window `owner`
// (the calling page's window label). An id the window does not hold is an error.
Result<void> close_resource(GtkShellApp& app, std::string_view owner, ResourceId rid);

// Releases every handle of a window that is gone.
void release_window_resources(GtkShellApp& app, std::string_view owner);

}  // namespace corvane::shell::gtk
