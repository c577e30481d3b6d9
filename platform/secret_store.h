// The system's secret store as the host uses it: one entry, named by a service and an
// account, holding one text secret. The real store is the Secret Service (libsecret) and
// its default collection; nothing here falls back to a file.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace corvane::platform {

// The item with the entry's service and account in the default collection. Every
// operation asks the store anew; error texts are the store's own wording, meant for
// diagnosis, not for the page.
//
// Storing and reading may need the person: the Secret Service asks them, through the
// desktop's own password prompt, to unlock a locked collection or to choose the password
// of a new one. The operation waits for that answer on the calling thread without running
// its event loop, and gives up after the entry's prompt limit; a dismissed prompt, a
// prompt that could not be shown and one that was not answered in time all fail it.
class SecretEntry {
 public:
  virtual ~SecretEntry() = default;

  // Replaces the secret of the existing item, or adds the item when there is none. A
  // locked default collection (or item) is unlocked first; when the service has no default
  // collection, one is created.
  virtual Result<void> store(std::string_view secret) = 0;
  // The item's secret, after unlocking a locked default collection (or item). Fails when
  // there is no item, when the secret is not UTF-8 text, when the store cannot be reached
  // or refuses access, and when the unlock fails. A missing default collection holds no
  // item and is not created.
  virtual Result<std::string> read() = 0;
  // Deletes the item. Never asks the person anything: fails when there is no item and when
  // the store is locked, cannot be reached or refuses access.
  virtual Result<void> remove() = 0;
};

// How long a store or a read waits for the person to answer a prompt. Every window of the
// application stands still meanwhile, since the wait holds its event loop: long enough to
// notice the dialog, recall the password and type it again after a typo; beyond that the
// person has most likely stepped away, and the application should not stay frozen.
inline constexpr std::chrono::seconds kPromptLimit{90};

// Connects to the Secret Service and opens the entry; fails when there is no session bus
// or no service on it. Holding the entry holds the connection. Asks nothing of the person.
Result<std::unique_ptr<SecretEntry>> token_entry(std::string_view service,
                                                 std::string_view account);

// The same with another prompt limit.
Result<std::unique_ptr<SecretEntry>> token_entry_with_prompt_limit(
    std::string_view service, std::string_view account, std::chrono::milliseconds prompt_limit);

// How a caller opens entries: token_entry, or a test double where the real store cannot
// produce a case.
using SecretEntryOpener = std::function<Result<std::unique_ptr<SecretEntry>>(
    std::string_view service, std::string_view account)>;

}  // namespace corvane::platform
