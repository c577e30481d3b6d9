// The nonce placeholders that pages carry on inline elements; the serving step replaces
// every occurrence with a fresh nonce. ui/assets/index.html carries the style one literally.
#pragma once

#include <string_view>

namespace corvane::manifest {

inline constexpr std::string_view kStyleNoncePlaceholder = "__CORVANE_STYLE_NONCE__";
inline constexpr std::string_view kScriptNoncePlaceholder = "__CORVANE_SCRIPT_NONCE__";

}  // namespace corvane::manifest
