// The driver application as a development build: its pages come from the development
// server at CORVANE_TEST_DEV_URL (a local HTTP server of the test) instead of the embedded
// files. Everything else is the product's record.
#include <cstdlib>
#include <string>

#include "manifest/app_record.h"
#include "manifest/embedded_files.h"
#include "native/startup.h"
#include "shell/app.h"

int main() {
  corvane::native::start(corvane::shell::create_builder(), [] {
    using namespace corvane::manifest;
    AppRecord record = generated_context(EmbeddedFiles(embedded_tables()));
    if (const char* url = std::getenv("CORVANE_TEST_DEV_URL"); url && *url) {
      record.config.build.dev_url = url;
      record.config.build.dev_build = true;
    }
    return record;
  });
}
