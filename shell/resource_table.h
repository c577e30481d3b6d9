// Objects the shell keeps for pages (menus, images, ...): a page holds a number, the
// resource id, and names the object by it in later calls. Closing the id drops the
// shell's reference; a window that is gone drops every id it made.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace corvane::shell {

class Resource {
 public:
  virtual ~Resource() = default;
};

class ResourceTable {
 public:
  // Ids start at 1 and are never given twice, so a stale id never names a newer object.
  std::uint64_t add(std::string owner, std::shared_ptr<Resource> resource);

  // The object behind `rid` when it is a T.
  template <class T>
  Result<std::shared_ptr<T>> get(std::uint64_t rid) const {
    auto it = entries_.find(rid);
    if (it == entries_.end()) return error(unknown(rid));
    auto typed = std::dynamic_pointer_cast<T>(it->second.resource);
    if (!typed) return error("the resource " + std::to_string(rid) + " is of another kind");
    return typed;
  }

  Result<void> close(std::uint64_t rid);
  void forget_owner(std::string_view owner);
  std::size_t size() const { return entries_.size(); }

 private:
  static std::string unknown(std::uint64_t rid);
  struct Entry {
    std::string owner;
    std::shared_ptr<Resource> resource;
  };
  std::map<std::uint64_t, Entry> entries_;
  std::uint64_t next_ = 1;
};

}  // namespace corvane::shell
