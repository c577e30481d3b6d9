#include "native/token_commands.h"

namespace corvane::native {

Result<std::filesystem::path> legacy_token_path(shell::App&) { return error("not built yet"); }
Result<shell::Json> save_token(shell::App&, const std::string&) {
  return error("save_token is not built yet");
}
Result<shell::Json> load_token(shell::App&) { return error("load_token is not built yet"); }
Result<shell::Json> clear_token(shell::App&) { return error("clear_token is not built yet"); }

}  // namespace corvane::native
