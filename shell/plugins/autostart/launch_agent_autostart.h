// shell/plugins/autostart: launch at login.
//
// Launch at login in its launch-agent form: the running application's item is the launch
// agent named after the package, in the LaunchAgents folder of the user's home.
#pragma once

#include <filesystem>
#include <string>

#include "platform/launch_agent.h"
#include "shell/autostart.h"

namespace corvane::shell {

class LaunchAgentAutostart final : public Autostart {
 public:
  // `name` names the item (the package name); `program` is the application to start, as
  // the running executable resolved to its real path.
  LaunchAgentAutostart(std::string name, std::filesystem::path program);

  // Never an error: a property list that cannot be examined is not registered.
  Result<bool> is_enabled() override;
  Result<void> enable() override;
  Result<void> disable() override;

 private:
  // The home folder is looked up on every operation, as the file is looked at anew.
  Result<platform::LaunchAgent> agent() const;

  std::string name_;
  std::filesystem::path program_;
};

}  // namespace corvane::shell
