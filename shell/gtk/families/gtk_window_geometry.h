// Finding the window a call acts on, and its place and size as pages read them: physical
// pixels (GTK's application pixels times the scale factor), positions {x, y}, sizes
// {width, height}, monitors {name, position, size, scaleFactor, workArea}.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string_view>

#include "platform/result.h"
#include "shell/bridge/invoke.h"
#include "shell/gtk/gtk_window.h"

namespace corvane::shell::gtk {

class GtkShellApp;

// The open window labelled `label`, or an error that names it.
Result<std::shared_ptr<GtkShellWindow>> find_window(GtkShellApp& app, std::string_view label);
// The window of the call's "label" argument, or the calling window.
Result<std::shared_ptr<GtkShellWindow>> target_window(GtkShellApp& app, const Invoke& call);

int scale_of(GtkWindow* window);
// The state the window manager last reported (minimised, maximised, ...); none before the
// window was first shown.
GdkWindowState state_of(GtkWindow* window);

// In application pixels: the page's area, and the window with the window manager's
// frame around it (the page's area while the window was never shown).
GdkRectangle page_area(GtkWindow* window);
GdkRectangle frame_area(GtkWindow* window);

// In physical pixels: the page's area, without the window manager's frame ...
Json inner_position(GtkWindow* window);
Json inner_size(GtkWindow* window);
// ... and with it.
Json outer_position(GtkWindow* window);
Json outer_size(GtkWindow* window);

Json position_json(int x, int y);
Json size_json(int width, int height);
// null when there is no monitor.
Json monitor_json(GdkMonitor* monitor);

}  // namespace corvane::shell::gtk
