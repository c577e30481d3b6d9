// The plugins the host registers, as descriptors; the backend provides their commands.
// A plugin without settings has null settings. Each plugin's family bears its name.
#pragma once

#include <string>
#include <vector>

#include "shell/app.h"

namespace corvane::shell::plugins {

Plugin dialog();
Plugin notification();

enum class LaunchMethod { LaunchAgent, AppleScript };
// Settings: {"method": "LaunchAgent" or "AppleScript", "args": [extra program arguments],
// "name": the item's name, or null when `name` is empty: the item is then named after
// the record's package name}.
Plugin autostart(LaunchMethod method, std::vector<std::string> args, std::string name = {});

Plugin updater();
Plugin process();

}  // namespace corvane::shell::plugins
