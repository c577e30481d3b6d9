// The script every page receives at document start: window.__CORVANE_SHELL__.invoke.
#pragma once

#include <string>
#include <string_view>

namespace corvane::shell {

// The name of the web view's message handler that carries bridge calls.
inline constexpr std::string_view kBridgeHandlerName = "corvane_bridge";

std::string bridge_script(std::string_view key);

}  // namespace corvane::shell
