#include "shell/families/resource_table.h"

namespace corvane::shell {

Result<const ResourceTable::Entry*> ResourceTable::find(std::string_view owner,
                                                        ResourceId rid) const {
  auto it = entries_.find(rid);
  if (it == entries_.end() || it->second.owner != owner) {
    return error("there is no resource " + std::to_string(rid));
  }
  return &it->second;
}

Result<void> ResourceTable::close(std::string_view owner, ResourceId rid) {
  auto found = find(owner, rid);
  if (!found) return Error{found.error()};
  // The object may run code when it goes (a tray icon leaves the tray); it must not find
  // itself half removed from the table.
  auto node = entries_.extract(rid);
  node = {};
  return success();
}

void ResourceTable::close_all(std::string_view owner) {
  std::vector<std::shared_ptr<void>> going;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.owner == owner) {
      going.push_back(std::move(it->second.object));
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

void ResourceTable::forget(const void* object) {
  std::vector<std::shared_ptr<void>> going;
  for (auto it = entries_.begin(); it != entries_.end();) {
    if (it->second.object.get() == object) {
      going.push_back(std::move(it->second.object));
      it = entries_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace corvane::shell
