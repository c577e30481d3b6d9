#include "native/app_config.h"

namespace corvane::native {

AppConfig default_app_config() { return {}; }
Result<AppConfig> app_config_from_value(const shell::Json&) { return error("not built yet"); }
shell::Json app_config_to_json(const AppConfig&) { return {}; }

}  // namespace corvane::native
