// A window that a page opens with its web view: the main window's definition with the
// choices the page passed, checked before anything is made.
#pragma once

#include <span>
#include <string_view>

#include "manifest/app_record.h"
#include "platform/result.h"
#include "shell/bridge/invoke.h"

namespace corvane::shell {

// Letters, digits and "-/:_"; labels name windows in events and grants.
bool valid_window_label(std::string_view label);

// A page the application may show: a path of its own ("index.html?popout=1"), or an
// address under one of `own_origins`. Any other scheme ("https:", "file:", "javascript:")
// is refused, so a page cannot open a window on content that is not ours.
Result<void> check_page_address(std::string_view url,
                                std::span<const std::string_view> own_origins);

// Reads label (required), url, title, width, height, x, y, decorations, center,
// resizable, minWidth, minHeight, alwaysOnTop, skipTaskbar, focus and visible over `base`.
// An empty url is the main window's page. The new window takes none of the base's size
// limits; it is centred unless the page places it (x and y, which go together) or says
// otherwise. Sizes and places are in application pixels, as the window definition's.
Result<manifest::WindowDefinition> window_from_args(const Invoke& call,
                                                    const manifest::WindowDefinition& base,
                                                    std::span<const std::string_view> own_origins);

}  // namespace corvane::shell
