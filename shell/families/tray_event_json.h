// A tray icon's event as the page receives it:
//   {"kind": "Click" | "DoubleClick" | "Enter" | "Move" | "Leave", "id": the icon's id,
//    "position": {"x", "y"}, "rect": {"position": {"x", "y"}, "size": {"width", "height"}},
//    "button": "Left" | "Right" | "Middle" (clicks and double clicks),
//    "buttonState": "Up" | "Down" (clicks)}
// Positions are in screen pixels.
#pragma once

#include "shell/bridge/invoke.h"
#include "shell/tray.h"

namespace corvane::shell {

Json tray_event_json(const TrayIconEvent& event);

}  // namespace corvane::shell
