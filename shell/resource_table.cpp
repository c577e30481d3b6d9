/*
 * Maps resource ids to shared objects, each tagged with the owner that added it. Lookups are by
 * id; removal happens by id or for a whole owner at once.
 */
#include "shell/resource_table.h"

#include <vector>

namespace corvane::shell {

std::uint64_t ResourceTable::add(std::string owner, std::shared_ptr<Resource> resource) {
  // next_ only grows, so a closed id is never handed out again.
  const std::uint64_t rid = next_++;
  entries_.emplace(rid, Entry{std::move(owner), std::move(resource)});
  return rid;
}

Result<void> ResourceTable::close(std::uint64_t rid) {
  auto it = entries_.find(rid);
  // Unknown ids and ids closed before are the same error.
  if (it == entries_.end()) return error(unknown(rid));
  // The object may hold others; let it go after the table is consistent again.
  std::shared_ptr<Resource> released = std::move(it->second.resource);
  entries_.erase(it);
  return success();
}

void ResourceTable::forget_owner(std::string_view owner) {
  // Keeps every removed object alive until the loop is done, so their destructors run only after
  // the map is consistent.
  std::vector<std::shared_ptr<Resource>> released;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.owner == owner) {
      released.push_back(std::move(it->second.resource));
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

std::string ResourceTable::unknown(std::uint64_t rid) {
  return "no resource with the id " + std::to_string(rid);
}

}  // namespace corvane::shell
