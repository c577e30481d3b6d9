// A window that a page opens with its web view: the main window's definition with the
// choices the page passed, checked before anything is made.
#pragma once

#include <string_view>

#include "manifest/app_record.h"
#include "platform/result.h"
#include "shell/bridge/invoke.h"
#include "shell/bridge/own_pages.h"

namespace corvane::shell {

// Letters, digits and "-/:_"; labels name windows in events and grants.
bool valid_window_label(std::string_view label);

// Reads label (required), url, title, width, height, x, y, decorations, center,
// resizable, minWidth, minHeight, alwaysOnTop, skipTaskbar, focus and visible over `base`.
// An empty url is the main window's page; any other is read as the web view reads it and
// must be one of `own` pages (the window then loads exactly the address that was checked). The new
// window takes none of the base's size limits; it is centred unless the page places it (x and y,
// which go together) or says otherwise. Sizes and places are in application pixels, as the window
// definition's.
Result<manifest::WindowDefinition> window_from_args(const Invoke& call,
                                                    const manifest::WindowDefinition& base,
                                                    const OwnPages& own);

}  // namespace corvane::shell
