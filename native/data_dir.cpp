#include "native/data_dir.h"

namespace corvane::native {

Result<std::filesystem::path> ensure_data_dir(shell::App&) { return error("not built yet"); }
Result<std::filesystem::path> config_file_path(shell::App&) { return error("not built yet"); }

}  // namespace corvane::native
