#include "platform/secret_store.h"

#include <libsecret/secret.h>

#include <string>

#include "platform/glib_ptr.h"
#include "platform/secret_prompt.h"

namespace corvane::platform {

namespace {

struct SecretValueUnref {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// The item carries exactly these two attributes and no schema name, so it is found by its
// service and account alone, whoever wrote it.
GHashTablePtr entry_attributes(std::string_view service, std::string_view account) {
  GHashTablePtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(table.get(), g_strdup("service"), g_strndup(service.data(), service.size()));
  g_hash_table_insert(table.get(), g_strdup("account"), g_strndup(account.data(), account.size()));
  return table;
}

// Any text is a valid token, U+0000 included, but the GLib validator stops at a NUL byte;
// so each NUL-separated run is validated on its own.
bool is_utf8_text(std::string_view bytes) {
  while (!bytes.empty()) {
    const gchar* end = nullptr;
    if (g_utf8_validate_len(bytes.data(), bytes.size(), &end)) return true;
    if (*end != '\0') return false;
    bytes.remove_prefix(static_cast<std::size_t>(end - bytes.data()) + 1);
  }
  return true;
}

constexpr const char* kNoItem = "no item with this service and account";
constexpr const char* kLocked = "the default collection is locked";
// The name libsecret itself gives a default collection it has to create.
constexpr const char* kNewCollectionLabel = "Default keyring";

using Clock = std::chrono::steady_clock;

class LibsecretEntry final : public SecretEntry {
 public:
  LibsecretEntry(GObjectPtr<SecretService> service, GObjectPtr<SecretCollection> collection,
                 GHashTablePtr attributes, std::string label,
                 std::chrono::milliseconds prompt_limit)
      : service_(std::move(service)),
        collection_(std::move(collection)),
        attributes_(std::move(attributes)),
        label_(std::move(label)),
        prompt_limit_(prompt_limit) {}

  Result<void> store(std::string_view secret) override {
    const auto deadline = Clock::now() + prompt_limit_;
    if (!collection_) {
      auto created = create_default_collection(deadline);
      if (!created) return error(created.error());
      collection_ = std::move(*created);
    } else if (secret_collection_get_locked(collection_.get())) {
      if (auto unlocked = unlock(collection_.get(), deadline); !unlocked) return unlocked;
    }
    auto items = find_items();
    if (!items) return error(items.error());

    SecretValuePtr value(
        secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
    GErrorPtr failure;
    if (*items) {
      auto* item = static_cast<SecretItem*>((*items)->data);
      if (secret_item_get_locked(item)) {
        if (auto unlocked = unlock(item, deadline); !unlocked) return unlocked;
      }
      if (!secret_item_set_secret_sync(item, value.get(), nullptr, out(failure))) {
        return error(message_of(failure, "the secret could not be replaced"));
      }
      return success();
    }
    // REPLACE, so that an item another client added since the search is overwritten rather
    // than joined by a second one.
    GObjectPtr<SecretItem> created(
        secret_item_create_sync(collection_.get(), nullptr, attributes_.get(), label_.c_str(),
                                value.get(), SECRET_ITEM_CREATE_REPLACE, nullptr, out(failure)));
    if (!created) return error(message_of(failure, "the item could not be added"));
    return success();
  }

  Result<std::string> read() override {
    // Creating a collection only to find it empty would ask for a password for nothing.
    if (!collection_) return error(kNoItem);
    const auto deadline = Clock::now() + prompt_limit_;
    if (secret_collection_get_locked(collection_.get())) {
      if (auto unlocked = unlock(collection_.get(), deadline); !unlocked) {
        return error(unlocked.error());
      }
    }
    auto items = find_items();
    if (!items) return error(items.error());
    if (!*items) return error(kNoItem);

    auto* item = static_cast<SecretItem*>((*items)->data);
    if (secret_item_get_locked(item)) {
      if (auto unlocked = unlock(item, deadline); !unlocked) return error(unlocked.error());
    }
    GErrorPtr failure;
    if (!secret_item_load_secret_sync(item, nullptr, out(failure))) {
      return error(message_of(failure, "the secret could not be loaded"));
    }
    SecretValuePtr value(secret_item_get_secret(item));
    if (!value) return error("the item holds no secret");
    gsize length = 0;
    const gchar* data = secret_value_get(value.get(), &length);
    std::string_view bytes(data, length);
    if (!is_utf8_text(bytes)) return error("the stored secret is not UTF-8 text");
    return std::string(bytes);
  }

  Result<void> remove() override {
    // Clearing the token is part of signing out, which must not stop to ask for a password;
    // a locked collection keeps its item.
    if (!collection_) return error(kNoItem);
    if (secret_collection_get_locked(collection_.get())) return error(kLocked);
    auto items = find_items();
    if (!items) return error(items.error());
    if (!*items) return error(kNoItem);
    // There should be one; any duplicate another client made would still hold the token.
    for (GList* node = items->get(); node != nullptr; node = node->next) {
      auto* item = static_cast<SecretItem*>(node->data);
      if (secret_item_get_locked(item)) return error(kLocked);
      GErrorPtr failure;
      if (!secret_item_delete_sync(item, nullptr, out(failure))) {
        return error(message_of(failure, "the item could not be deleted"));
      }
    }
    return success();
  }

 private:
  // The service unlocks through the desktop's password prompt. The proxy's own locked flag
  // is not read again afterwards: its change arrives on the caller's loop, which does not
  // run during the command, so the service's answer is what counts.
  Result<void> unlock(gpointer object, Clock::time_point deadline) {
    return unlock_object(service_.get(), g_dbus_proxy_get_object_path(G_DBUS_PROXY(object)),
                         deadline);
  }

  // The service asks the person for the new collection's password. The collection is then
  // the default one, and is looked up under that name like any other default.
  Result<GObjectPtr<SecretCollection>> create_default_collection(Clock::time_point deadline) {
    auto path = platform::create_default_collection(service_.get(), kNewCollectionLabel, deadline);
    if (!path) return error(path.error());
    GErrorPtr failure;
    GObjectPtr<SecretCollection> created(secret_collection_for_alias_sync(
        service_.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, out(failure)));
    if (!created) return error(message_of(failure, "the new collection could not be opened"));
    return created;
  }

  Result<GObjectListPtr> find_items() const {
    GErrorPtr failure;
    GObjectListPtr items(secret_collection_search_sync(
        collection_.get(), nullptr, attributes_.get(), SECRET_SEARCH_ALL, nullptr, out(failure)));
    if (failure) return error(message_of(failure, "the search failed"));
    return items;
  }

  GObjectPtr<SecretService> service_;
  GObjectPtr<SecretCollection> collection_;  // null when the service has no default
  GHashTablePtr attributes_;
  std::string label_;
  std::chrono::milliseconds prompt_limit_;
};

}  // namespace

Result<std::unique_ptr<SecretEntry>> token_entry(std::string_view service,
                                                 std::string_view account) {
  return token_entry_with_prompt_limit(service, account, kPromptLimit);
}

Result<std::unique_ptr<SecretEntry>> token_entry_with_prompt_limit(
    std::string_view service, std::string_view account, std::chrono::milliseconds prompt_limit) {
  // A connection of our own rather than libsecret's shared one, so that nothing outlives
  // the command that opened the entry.
  GErrorPtr failure;
  GObjectPtr<SecretService> connection(secret_service_open_sync(
      SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, out(failure)));
  if (!connection) return error(message_of(failure, "the Secret Service could not be reached"));

  GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
      connection.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, out(failure)));
  if (failure) return error(message_of(failure, "the default collection could not be found"));

  std::string label = "Session token (" + std::string(service) + ")";
  return std::unique_ptr<SecretEntry>(std::make_unique<LibsecretEntry>(
      std::move(connection), std::move(collection), entry_attributes(service, account),
      std::move(label), prompt_limit));
}

}  // namespace corvane::platform
