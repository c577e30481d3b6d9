/*
 * Each operation builds a platform::LaunchAgent from the current home folder and the item name,
 * then asks whether it is installed, installs it to start program_, or uninstalls it. A home
 * folder that cannot be found makes enable and disable fail.
 */
#include "shell/plugins/autostart/launch_agent_autostart.h"

#include <utility>

#include "shell/paths.h"

namespace corvane::shell {

LaunchAgentAutostart::LaunchAgentAutostart(std::string name, std::filesystem::path program)
    : name_(std::move(name)), program_(std::move(program)) {}

Result<platform::LaunchAgent> LaunchAgentAutostart::agent() const {
  auto home = home_dir();
  if (!home) return error(home.error());
  return platform::LaunchAgent(std::move(*home), name_);
}

// A missing home folder reads as not enabled.
Result<bool> LaunchAgentAutostart::is_enabled() {
  auto launch_agent = agent();
  return launch_agent && launch_agent->is_installed();
}

Result<void> LaunchAgentAutostart::enable() {
  auto launch_agent = agent();
  if (!launch_agent) return error(launch_agent.error());
  return launch_agent->install(program_);
}

Result<void> LaunchAgentAutostart::disable() {
  auto launch_agent = agent();
  if (!launch_agent) return error(launch_agent.error());
  return launch_agent->uninstall();
}

}  // namespace corvane::shell
