// Shell-side objects that a page holds by number (a resource id): menus, menu items, tray
// icons, images. Each belongs to the window whose page made it, and a page reaches only the
// objects of its own window: another window's id is as unknown as one never given out.
// The table holds one reference; the object lives on while something else still uses it
// (an item inside a menu, an image shown as an icon).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace corvane::shell {

using ResourceId = std::uint64_t;

class ResourceTable {
 public:
  // `kind` names the object for error texts: "a menu", "an image".
  template <class T>
  ResourceId add(std::string owner, std::shared_ptr<T> object, std::string_view kind) {
    const ResourceId rid = next_++;
    entries_.emplace(rid, Entry{std::move(owner), std::type_index(typeid(T)), std::string(kind),
                                std::shared_ptr<void>(std::move(object))});
    return rid;
  }

  // The id the owner already holds for `object`, or a new one.
  template <class T>
  ResourceId ensure(const std::string& owner, const std::shared_ptr<T>& object,
                    std::string_view kind) {
    for (const auto& [rid, entry] : entries_) {
      if (entry.object.get() == static_cast<const void*>(object.get()) && entry.owner == owner) {
        return rid;
      }
    }
    return add(owner, object, kind);
  }

  // `kind` is what the caller wants, for the error text when the id holds something else.
  template <class T>
  Result<std::shared_ptr<T>> get(std::string_view owner, ResourceId rid,
                                 std::string_view kind) const {
    auto found = find(owner, rid);
    if (!found) return Error{found.error()};
    const Entry& entry = **found;
    if (entry.type != std::type_index(typeid(T))) {
      return error("resource " + std::to_string(rid) + " is " + entry.kind + ", not " +
                   std::string(kind));
    }
    return std::static_pointer_cast<T>(entry.object);
  }

  // Every id of type T, of every owner, in the order of the ids.
  template <class T>
  std::vector<std::pair<ResourceId, std::shared_ptr<T>>> all() const {
    std::vector<std::pair<ResourceId, std::shared_ptr<T>>> out;
    for (const auto& [rid, entry] : entries_) {
      if (entry.type == std::type_index(typeid(T))) {
        out.emplace_back(rid, std::static_pointer_cast<T>(entry.object));
      }
    }
    return out;
  }

  // Drops the table's reference to the owner's object `rid`.
  Result<void> close(std::string_view owner, ResourceId rid);
  // Drops every object of `owner` (its window is gone).
  void close_all(std::string_view owner);
  // Drops every id of every owner that holds `object`.
  void forget(const void* object);

  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::string owner;
    std::type_index type;
    std::string kind;
    std::shared_ptr<void> object;
  };
  Result<const Entry*> find(std::string_view owner, ResourceId rid) const;

  std::map<ResourceId, Entry> entries_;
  ResourceId next_ = 1;
};

}  // namespace corvane::shell
