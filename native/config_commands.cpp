#include "native/config_commands.h"

namespace corvane::native {

Result<shell::Json> get_config(shell::App&) { return error("get_config is not built yet"); }
Result<shell::Json> set_config(shell::App&, const AppConfig&) {
  return error("set_config is not built yet");
}

}  // namespace corvane::native
