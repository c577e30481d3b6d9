// What a Wayland session keeps from its clients, and the errors the calls that need it
// answer there.
#pragma once

#include <gtk/gtk.h>

#include <string_view>

namespace corvane::shell::gtk {

// Wayland leaves windows' places to the compositor: a client neither learns where its
// windows or the cursor are on the screen nor moves a window itself, and is not told
// when its window is minimised. Calls that need those answer these errors there.
bool compositor_places_windows(GtkWindow* window);
inline constexpr std::string_view kPlaceUnknownOnWayland =
    "on Wayland the compositor places windows and does not tell them where they are";
inline constexpr std::string_view kCannotMoveOnWayland =
    "on Wayland the compositor places windows: a window cannot move itself";
inline constexpr std::string_view kCursorUnknownOnWayland =
    "on Wayland only the compositor knows where the cursor is on the screen";
inline constexpr std::string_view kMinimizedUnknownOnWayland =
    "on Wayland the compositor does not tell a window whether it is minimised";

}  // namespace corvane::shell::gtk
