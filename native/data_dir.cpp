/*
 * Finds the application's data folder, creating it and any missing parent folders, and names the
 * settings file inside it.
 */
#include "native/data_dir.h"

#include <system_error>

#include "platform/os_error.h"

namespace corvane::native {

Result<std::filesystem::path> ensure_data_dir(shell::App& app) {
  auto folder = app.app_data_dir();
  if (!folder) return error("diretório de dados indisponível: " + folder.error());
  // New folders get 0777 less the file-creation mask; an existing folder is fine.
  std::error_code failure;
  // The error_code overload returns a failure as a result instead of throwing.
  std::filesystem::create_directories(*folder, failure);
  if (failure) {
    return error("não foi possível criar " + folder->string() + ": " + os_error_text(failure));
  }
  return std::move(*folder);
}

Result<std::filesystem::path> config_file_path(shell::App& app) {
  auto folder = ensure_data_dir(app);
  if (!folder) return folder;
  return *folder / "config.json";
}

}  // namespace corvane::native
