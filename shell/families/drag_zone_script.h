// The page script that turns drag zones into window handles: an element marked with the
// attribute data-corvane-drag-region moves the window on a press and toggles maximise on a
// double click. Interactive elements inside a zone keep their clicks.
#pragma once

#include <string_view>

namespace corvane::shell {

inline constexpr std::string_view kDragRegionAttribute = "data-corvane-drag-region";

std::string_view drag_zone_script();

}  // namespace corvane::shell
