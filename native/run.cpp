// run() is kept apart from the rest of the start so that the unit tests, which drive
// start() with a test double, link without a shell backend.
#include "manifest/app_record.h"
#include "manifest/embedded_files.h"
#include "native/startup.h"

namespace corvane::native {

void run() {
  start(shell::create_builder(), [] {
    return manifest::generated_context(manifest::EmbeddedFiles(manifest::embedded_tables()));
  });
}

}  // namespace corvane::native
