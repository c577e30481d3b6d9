#include "native/token_commands.h"

#include <unistd.h>

#include <memory>

#include "native/data_dir.h"

namespace corvane::native {

namespace {

Result<std::unique_ptr<platform::SecretEntry>> open_entry(shell::App& app,
                                                          const platform::SecretEntryOpener& open) {
  return open(app.record().config.identifier, kTokenAccount);
}

// An earlier version kept the token in this file. It is only ever removed, never read,
// and every failure is ignored. unlink rather than std::filesystem::remove, which would
// also take away an empty folder of that name.
Result<void> remove_legacy_token(shell::App& app) {
  auto path = legacy_token_path(app);
  if (!path) return error(path.error());
  ::unlink(path->c_str());
  return success();
}

Result<shell::Json> answer_null_after_legacy_removal(shell::App& app) {
  if (auto removed = remove_legacy_token(app); !removed) return error(removed.error());
  return shell::Json(nullptr);
}

}  // namespace

Result<std::filesystem::path> legacy_token_path(shell::App& app) {
  auto dir = ensure_data_dir(app);
  if (!dir) return dir;
  return *dir / "session.token";
}

Result<shell::Json> save_token(shell::App& app, const std::string& token,
                               const platform::SecretEntryOpener& open) {
  if (token.size() > kMaxTokenBytes) return error(std::string(kTokenNotPersisted));
  {
    auto entry = open_entry(app, open);
    if (!entry) return error(std::string(kTokenNotPersisted));
    if (!(*entry)->store(token)) return error(std::string(kTokenNotPersisted));
  }
  return answer_null_after_legacy_removal(app);
}

Result<shell::Json> load_token(shell::App& app, const platform::SecretEntryOpener& open) {
  {
    auto entry = open_entry(app, open);
    if (entry) {
      auto token = (*entry)->read();
      // An empty secret counts as no token.
      if (token && !token->empty()) return shell::Json(std::move(*token));
    }
  }
  return answer_null_after_legacy_removal(app);
}

Result<shell::Json> clear_token(shell::App& app, const platform::SecretEntryOpener& open) {
  {
    // Nothing stored, or a store that cannot be reached, leaves nothing to clear.
    auto entry = open_entry(app, open);
    if (entry) (void)(*entry)->remove();
  }
  return answer_null_after_legacy_removal(app);
}

Result<shell::Json> save_token(shell::App& app, const std::string& token) {
  return save_token(app, token, platform::token_entry);
}
Result<shell::Json> load_token(shell::App& app) { return load_token(app, platform::token_entry); }
Result<shell::Json> clear_token(shell::App& app) { return clear_token(app, platform::token_entry); }

}  // namespace corvane::native
