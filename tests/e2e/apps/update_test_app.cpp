// The driver application with update settings of the test's choosing: the host of the
// update endpoint (a local HTTPS server) and the public key of a throwaway minisign key
// pair. Only this test executable reads them; the product takes both from its build
// settings, and the endpoint's path and everything the updater checks stay the same.
//   CORVANE_TEST_UPDATE_HOST    e.g. "localhost:40123"
//   CORVANE_TEST_UPDATE_PUBKEY  base64 of the whole minisign public-key file
//   CORVANE_UPDATE_CA_FILE      a PEM file trusted instead of the system's certificates
#include <cstdlib>
#include <string>

#include "manifest/app_record.h"
#include "manifest/embedded_files.h"
#include "native/startup.h"
#include "shell/app.h"
#include "shell/plugins/updater/update_client.h"

int main() {
  if (const char* ca_file = std::getenv("CORVANE_UPDATE_CA_FILE"); ca_file && *ca_file) {
    corvane::shell::set_test_update_ca_file(ca_file);
  }
  corvane::native::start(corvane::shell::create_builder(), [] {
    using namespace corvane::manifest;
    AppRecord record = generated_context(EmbeddedFiles(embedded_tables()));
    auto& updater = record.config.plugins["updater"];
    if (const char* host = std::getenv("CORVANE_TEST_UPDATE_HOST"); host && *host) {
      updater["endpoints"] = {"https://" + std::string(host) + "/corvane-updates/latest.json"};
    }
    if (const char* key = std::getenv("CORVANE_TEST_UPDATE_PUBKEY"); key && *key) {
      updater["pubkey"] = key;
    }
    return record;
  });
}
