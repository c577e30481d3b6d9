#include "native/idle_time.h"

namespace corvane::native {

Result<shell::Json> system_idle_seconds(shell::App&) {
  return error("system_idle_seconds is not built yet");
}

}  // namespace corvane::native
