// The bodies of "save_token", "load_token" and "clear_token".
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "platform/secret_store.h"
#include "shell/app.h"

namespace corvane::native {

// The account the session token is kept under; the service is the bundle identifier.
inline constexpr std::string_view kTokenAccount = "ccdvsex-rxuoh-a5";

// The only error "save_token" answers for the secret store; the store's own text is dropped.
inline constexpr std::string_view kTokenNotPersisted =
    "cofre de credenciais indisponível; a sessão não foi persistida";

// A session token is a few kilobytes. "save_token" refuses a longer one with
// kTokenNotPersisted before the store is opened: the secret store's bus messages are not
// made for tens of megabytes, and one page must not be able to end the host that way.
inline constexpr std::size_t kMaxTokenBytes = std::size_t{64} << 10;

// "session.token" in the application-data folder, which is created when missing.
Result<std::filesystem::path> legacy_token_path(shell::App& app);

// These open the session token's entry with platform::token_entry.
Result<shell::Json> save_token(shell::App& app, const std::string& token);
Result<shell::Json> load_token(shell::App& app);
Result<shell::Json> clear_token(shell::App& app);

// The same over another way of opening the entry.
Result<shell::Json> save_token(shell::App& app, const std::string& token,
                               const platform::SecretEntryOpener& open);
Result<shell::Json> load_token(shell::App& app, const platform::SecretEntryOpener& open);
Result<shell::Json> clear_token(shell::App& app, const platform::SecretEntryOpener& open);

}  // namespace corvane::native
