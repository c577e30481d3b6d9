// The system's secret store as the host uses it: one entry, named by a service and an
// account, holding one text secret. The real store is the Secret Service (libsecret) and
// its default collection; nothing here falls back to a file.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace corvane::platform {

// The item with the entry's service and account in the default collection. Every
// operation asks the store anew; error texts are the store's own wording, meant for
// diagnosis, not for the page.
class SecretEntry {
 public:
  virtual ~SecretEntry() = default;

  // Replaces the secret of the existing item, or adds the item when there is none.
  virtual Result<void> store(std::string_view secret) = 0;
  // The item's secret. Fails when there is no item, when the secret is not UTF-8 text and
  // when the store is locked, cannot be reached or refuses access.
  virtual Result<std::string> read() = 0;
  // Deletes the item. Fails when there is no item and when the store is locked, cannot be
  // reached or refuses access.
  virtual Result<void> remove() = 0;
};

// Connects to the Secret Service and opens the entry; fails when there is no session bus
// or no service on it. Holding the entry holds the connection.
Result<std::unique_ptr<SecretEntry>> token_entry(std::string_view service,
                                                 std::string_view account);

// How a caller opens entries: token_entry, or a test double where the real store cannot
// produce a case.
using SecretEntryOpener = std::function<Result<std::unique_ptr<SecretEntry>>(
    std::string_view service, std::string_view account)>;

}  // namespace corvane::platform
