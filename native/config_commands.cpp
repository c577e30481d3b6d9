/*
 * Implements the two settings commands: get_config reads and parses the settings file into an
 * answer object, and set_config writes the record's fixed text form and replaces the file with it.
 * Both first look up the file's path, which creates the data folder if it is missing.
 */
#include "native/config_commands.h"

#include <string>

#include "native/config_file.h"
#include "native/data_dir.h"

namespace corvane::native {

Result<shell::Json> get_config(shell::App& app) {
  auto path = config_file_path(app);
  if (!path) return error(path.error());
  // No file yet is the normal first start: the defaults, and nothing is written.
  if (!config_file_present(*path)) return app_config_to_json(default_app_config());
  auto text = read_config_text(*path);
  // Different prefixes keep a read failure distinct from a parse failure.
  if (!text) return error("falha ao ler config: " + text.error());
  auto config = parse_app_config(*text);
  if (!config) return error("config inválida: " + config.error());
  return app_config_to_json(*config);
}

Result<shell::Json> set_config(shell::App& app, const AppConfig& config) {
  auto path = config_file_path(app);
  if (!path) return error(path.error());
  std::string text;
  write_app_config_pretty(config, text);
  if (auto written = replace_config_file(*path, text); !written) {
    return error("falha ao gravar config: " + written.error());
  }
  return shell::Json(nullptr);
}

}  // namespace corvane::native
