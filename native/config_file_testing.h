// A seam for tests of the settings file's replacement: a failure injected once the new
// content is in its temporary file, before that file replaces the settings file.
#pragma once

#include <functional>

#include "platform/result.h"

namespace corvane::native::test_hooks {

// Runs once the temporary file has been written and flushed; an error it gives is the
// failure of the replacement. An empty hook (the default) does nothing.
void set_after_temp_file_written(std::function<Result<void>()> hook);

}  // namespace corvane::native::test_hooks
