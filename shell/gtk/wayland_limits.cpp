/*
 * Tells whether a window is shown on a Wayland display, where the compositor places windows.
 */
#include "shell/gtk/wayland_limits.h"

#include <gdk/gdkwayland.h>

namespace corvane::shell::gtk {

bool compositor_places_windows(GtkWindow* window) {
  return GDK_IS_WAYLAND_DISPLAY(gtk_widget_get_display(GTK_WIDGET(window)));
}

}  // namespace corvane::shell::gtk
