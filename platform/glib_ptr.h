// Owning handles for GObject and GLib values, so that no code path frees anything by hand.
// The platform services and the shell's GTK backend both hold their GLib values in these.
#pragma once

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <string>

namespace corvane::platform {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

// Holds one reference. The constructor and adopt() take a reference the caller already
// owns (what *_new functions return); retain() adds one of its own.
template <class T>
class GObjectPtr {
 public:
  using pointer = T*;

  GObjectPtr() = default;
  explicit GObjectPtr(T* object) : ptr_(object) {}
  static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
  static GObjectPtr retain(T* object) {
    if (object != nullptr) g_object_ref(object);
    return GObjectPtr(object);
  }
  T* get() const { return ptr_.get(); }
  explicit operator bool() const { return ptr_ != nullptr; }
  T* release() { return ptr_.release(); }
  void reset(T* object = nullptr) { ptr_.reset(object); }

 private:
  std::unique_ptr<T, GObjectUnref> ptr_;
};

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};
using GCharPtr = std::unique_ptr<gchar, GFree>;

struct GBytesUnref {
  void operator()(GBytes* b) const { g_bytes_unref(b); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GHashTableUnref {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using GHashTablePtr = std::unique_ptr<GHashTable, GHashTableUnref>;

struct GKeyFileFree {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using GKeyFilePtr = std::unique_ptr<GKeyFile, GKeyFileFree>;

// A NULL-terminated array of strings, each owned (what g_shell_parse_argv gives).
struct GStrvFree {
  void operator()(gchar** strings) const { g_strfreev(strings); }
};
using GStrvPtr = std::unique_ptr<gchar*, GStrvFree>;

struct GMainContextUnref {
  void operator()(GMainContext* context) const { g_main_context_unref(context); }
};
using GMainContextPtr = std::unique_ptr<GMainContext, GMainContextUnref>;

struct GSourceUnref {
  void operator()(GSource* source) const { g_source_unref(source); }
};
using GSourcePtr = std::unique_ptr<GSource, GSourceUnref>;

// Holds a reference that is not floating: what a D-Bus call answers, or g_variant_get
// hands out.
struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GUriUnref {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;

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

inline std::string error_text(const GErrorPtr& e) { return message_of(e, "unknown error"); }

}  // namespace corvane::platform
