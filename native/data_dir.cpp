#include "native/data_dir.h"

#include <system_error>

#include "platform/os_error.h"

namespace corvane::native {

Result<std::filesystem::path> ensure_data_dir(shell::App& app) {
  auto dir = app.app_data_dir();
  if (!dir) return error("diretório de dados indisponível: " + dir.error());
  std::error_code failure;
  std::filesystem::create_directories(*dir, failure);
  if (failure) {
    return error("não foi possível criar " + dir->string() + ": " + os_error_text(failure));
  }
  return dir;
}

Result<std::filesystem::path> config_file_path(shell::App& app) {
  auto dir = ensure_data_dir(app);
  if (!dir) return dir;
  return *dir / "config.json";
}

}  // namespace corvane::native
