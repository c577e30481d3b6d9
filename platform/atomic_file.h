// Replacing a file atomically: the content goes to a temporary file in the target's folder,
// is flushed to disk and renamed over the target, so the target is at every moment either
// the old file or the whole new one, and a failure at any step leaves the old one in place
// and no temporary file behind. A process killed part-way cannot tidy up: the temporary
// files it left beside the target are removed by the next replacement that succeeds.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/result.h"

namespace corvane::platform {

struct ReplaceOptions {
  // The new file's permission bits. None: an existing regular file's bits are kept, and a
  // new file gets 0666 less the process's file-creation mask.
  std::optional<mode_t> mode = std::nullopt;
  // Runs once the temporary file is written, flushed and closed, before the rename; an
  // error it gives is the failure of the replacement. A seam for tests.
  std::function<Result<void>()> after_written = nullptr;
};

// Where a replacement stopped, for callers that name the step in their own error texts.
enum class ReplaceStep { create, set_mode, write, flush, close, after_written, rename };

struct ReplaceFailure {
  ReplaceStep step = ReplaceStep::create;
  // The temporary file the step worked on (removed since); empty when none was created.
  std::filesystem::path temporary;
};

// Replaces `target` with `content`. The error is the system's description of the failure
// (or the after_written hook's error); when `failure` is given it is also told the step.
// Once the rename is done the replacement has succeeded: flushing the folder's entry is
// attempted, but a failure to flush it is not reported.
Result<void> replace_file(const std::filesystem::path& target, std::string_view content,
                          const ReplaceOptions& options = {}, ReplaceFailure* failure = nullptr);

// Removes the temporary files that replacements of `target` killed part-way left beside it:
// those whose writer is gone. A file whose writer still runs (or whose id now names another
// process) stays, as does one of a replacement under way in this process. replace_file does
// this after every success; a caller about to write a large file may free the room first.
void remove_abandoned_temporaries(const std::filesystem::path& target);

}  // namespace corvane::platform
