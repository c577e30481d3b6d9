// The plugins the host registers, as descriptors; the backend provides their commands.
#pragma once

#include <string>
#include <vector>

#include "shell/app.h"

namespace corvane::shell::plugins {

Plugin dialog();
Plugin notification();

enum class LaunchMethod { LaunchAgent, AppleScript };
// `name` empty: the item is named after the record's package name.
Plugin autostart(LaunchMethod method, std::vector<std::string> args, std::string name = {});

Plugin updater();
Plugin process();

}  // namespace corvane::shell::plugins
