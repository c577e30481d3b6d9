// Owning handles for the GLib and GObject values the platform code receives, so that no
// path through it frees anything by hand.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>

namespace corvane::platform {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GHashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using GHashTablePtr = std::unique_ptr<GHashTable, GHashTableUnref>;

// A list that owns a reference to each of its elements.
struct GObjectListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};
using GObjectListPtr = std::unique_ptr<GList, GObjectListFree>;

// Hands a `T**` out-parameter to a C call and takes ownership of what it stored there once
// the full expression ends: `f(..., out(handle))`.
template <class Ptr>
class OutParam {
 public:
  explicit OutParam(Ptr& owner) : owner_(owner) {}
  OutParam(const OutParam&) = delete;
  OutParam& operator=(const OutParam&) = delete;
  ~OutParam() {
    if (raw_ != nullptr) owner_.reset(raw_);
  }
  operator typename Ptr::pointer *() { return &raw_; }

 private:
  Ptr& owner_;
  typename Ptr::pointer raw_ = nullptr;
};

template <class Ptr>
OutParam<Ptr> out(Ptr& owner) {
  return OutParam<Ptr>(owner);
}

// The error's message, or `fallback` when the call failed without setting one.
inline std::string message_of(const GErrorPtr& e, const char* fallback) {
  return e && e->message != nullptr ? std::string(e->message) : std::string(fallback);
}

}  // namespace corvane::platform
