/*
 * Reads, deletes, adds and locks items in the Secret Service through libsecret, matching items by
 * their "service" and "account" attributes. Each public function opens its own service connection.
 * It then either searches by attributes or resolves the default collection. Every libsecret
 * failure becomes a std::runtime_error that carries the GError's message. Items found are copied
 * into plain StoredItem values, so no libsecret object outlives a call.
 */
#include "keyring/keyring_probe.h"

#include <libsecret/secret.h>

#include <stdexcept>

#include "platform/glib_ptr.h"

namespace corvane::testing::keyring {

namespace {

using platform::GErrorPtr;
using platform::GHashTablePtr;
using platform::GObjectListPtr;
using platform::GObjectPtr;
using platform::out;

[[noreturn]] void fail(const char* what, const GErrorPtr& e) {
  throw std::runtime_error(std::string(what) + ": " + platform::message_of(e, "no detail"));
}

// The session is opened up front, which lets the search below load secrets in the same call.
GObjectPtr<SecretService> open_service() {
  GErrorPtr e;
  GObjectPtr<SecretService> service(secret_service_open_sync(
      SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_OPEN_SESSION, nullptr, out(e)));
  if (!service) fail("the Secret Service could not be reached", e);
  return service;
}

GObjectPtr<SecretCollection> default_collection(SecretService* service) {
  GErrorPtr e;
  GObjectPtr<SecretCollection> collection(secret_collection_for_alias_sync(
      service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, out(e)));
  if (!collection) fail("no default collection", e);
  return collection;
}

GHashTablePtr attributes(std::string_view service, std::string_view account) {
  // The table owns its g_strdup'd keys and values. A string_view need not end in a null, so
  // g_strndup copies exactly size bytes.
  GHashTablePtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
  g_hash_table_insert(table.get(), g_strdup("service"), g_strndup(service.data(), service.size()));
  g_hash_table_insert(table.get(), g_strdup("account"), g_strndup(account.data(), account.size()));
  return table;
}

GObjectListPtr search(SecretService* service, std::string_view name, std::string_view account) {
  GErrorPtr e;
  // SECRET_SEARCH_ALL returns every match rather than the first. LOAD_SECRETS fetches secrets only
  // of items already unlocked; the search does not unlock.
  GObjectListPtr items(secret_service_search_sync(
      service, nullptr, attributes(name, account).get(),
      static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), nullptr,
      out(e)));
  // Failure is read from the error rather than the list, because a search with no match answers an
  // empty, null list.
  if (e) fail("the search failed", e);
  return items;
}

}  // namespace

std::vector<StoredItem> items_with(std::string_view service_name, std::string_view account) {
  auto service = open_service();
  auto items = search(service.get(), service_name, account);
  std::vector<StoredItem> found;
  for (GList* node = items.get(); node != nullptr; node = node->next) {
    auto* item = static_cast<SecretItem*>(node->data);
    StoredItem stored;
    stored.path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
    std::unique_ptr<gchar, decltype(&g_free)> label(secret_item_get_label(item), &g_free);
    if (label) stored.label = label.get();
    GHashTablePtr attrs(secret_item_get_attributes(item));
    GHashTableIter it;
    gpointer key = nullptr, value = nullptr;
    g_hash_table_iter_init(&it, attrs.get());
    while (g_hash_table_iter_next(&it, &key, &value)) {
      stored.attributes[static_cast<const char*>(key)] = static_cast<const char*>(value);
    }
    stored.locked = secret_item_get_locked(item);
    // This answers null for a locked item, leaving secret empty. The bytes are copied by length,
    // since a secret may hold zero bytes.
    if (SecretValue* value_ref = secret_item_get_secret(item)) {
      gsize length = 0;
      const gchar* data = secret_value_get(value_ref, &length);
      stored.secret = std::string(data, length);
      secret_value_unref(value_ref);
    }
    found.push_back(std::move(stored));
  }
  return found;
}

void delete_items_with(std::string_view service_name, std::string_view account) {
  auto service = open_service();
  auto items = search(service.get(), service_name, account);
  for (GList* node = items.get(); node != nullptr; node = node->next) {
    GErrorPtr e;
    // The first failed deletion throws and leaves the remaining items in place.
    if (!secret_item_delete_sync(static_cast<SecretItem*>(node->data), nullptr, out(e))) {
      fail("an item could not be deleted", e);
    }
  }
}

void put_item(std::string_view service_name, std::string_view account, std::string_view bytes) {
  auto service = open_service();
  auto collection = default_collection(service.get());
  std::unique_ptr<SecretValue, decltype(&secret_value_unref)> value(
      secret_value_new(bytes.data(), static_cast<gssize>(bytes.size()), "text/plain"),
      &secret_value_unref);
  GErrorPtr e;
  // REPLACE overwrites an item with the same attributes in the collection instead of adding a
  // second one.
  GObjectPtr<SecretItem> item(secret_item_create_sync(
      collection.get(), nullptr, attributes(service_name, account).get(), "written by a test",
      value.get(), SECRET_ITEM_CREATE_REPLACE, nullptr, out(e)));
  if (!item) fail("the item could not be added", e);
}

std::string default_collection_path() {
  auto service = open_service();
  auto collection = default_collection(service.get());
  return g_dbus_proxy_get_object_path(G_DBUS_PROXY(collection.get()));
}

bool default_collection_locked() {
  auto service = open_service();
  return secret_collection_get_locked(default_collection(service.get()).get());
}

void lock_default_collection() {
  auto service = open_service();
  auto collection = default_collection(service.get());
  // A one-node list on the stack, the form the lock call takes for its objects. It is never freed.
  GList objects{collection.get(), nullptr, nullptr};
  GList* locked_raw = nullptr;
  GErrorPtr e;
  // Success is judged by the error and by the list of objects actually locked, which comes back
  // null when nothing locked.
  secret_service_lock_sync(service.get(), &objects, nullptr, &locked_raw, out(e));
  GObjectListPtr locked(locked_raw);
  if (e) fail("the default collection could not be locked", e);
  if (!locked) throw std::runtime_error("the default collection did not lock");
}

}  // namespace corvane::testing::keyring
