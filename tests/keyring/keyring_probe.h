// Looks at and arranges the Secret Service through libsecret directly, beside the code
// under test, so that the tests see the store as any other client of it does. Failures of
// the store itself throw: they are faults of the test setting, not results.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::testing::keyring {

struct StoredItem {
  std::string path;  // the item's object path, which names its collection
  std::string label;
  std::map<std::string, std::string> attributes;
  bool locked = false;
  std::optional<std::string> secret;  // the raw bytes, when the item is unlocked
};

// Every item with these attributes in any collection, locked ones included.
std::vector<StoredItem> items_with(std::string_view service, std::string_view account);

// Deletes every item with these attributes.
void delete_items_with(std::string_view service, std::string_view account);

// Adds an item to the default collection holding `bytes` as they are, as a client other than
// the host might.
void put_item(std::string_view service, std::string_view account, std::string_view bytes);

std::string default_collection_path();
bool default_collection_locked();
void lock_default_collection();

}  // namespace corvane::testing::keyring
