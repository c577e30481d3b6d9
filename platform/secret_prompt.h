// The Secret Service's requests that may first have to ask the person: unlocking an object
// and creating the default collection. The service answers such a request with a prompt,
// which shows the desktop's own dialog; these wait for its outcome until a deadline. A
// dialog that is still up at the deadline is left for the person to answer or cancel.
#pragma once

#include <libsecret/secret.h>

#include <chrono>
#include <string>

#include "platform/result.h"

namespace corvane::platform {

// Unlocks the collection or item at `object_path`. Fails when the prompt is dismissed,
// cannot be shown, or is not answered by the deadline.
Result<void> unlock_object(SecretService* service, const std::string& object_path,
                           std::chrono::steady_clock::time_point deadline);

// Creates a collection with this label as the default one (the service asks for its
// password); gives its object path. Fails as unlock_object does.
Result<std::string> create_default_collection(SecretService* service, const std::string& label,
                                              std::chrono::steady_clock::time_point deadline);

}  // namespace corvane::platform
