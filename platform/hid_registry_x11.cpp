// The HID registry over the X server: the time since the last input is what the
// screen-saver extension reports for the default screen.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/hid_registry.h"

namespace corvane::platform {
namespace {

constexpr std::string_view kHidSystemClass = "IOHIDSystem";
constexpr std::string_view kIdleTimeKey = "HIDIdleTime";

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct XFreer {
  void operator()(void* data) const { XFree(data); }
};
using ScreenSaverInfoPtr = std::unique_ptr<XScreenSaverInfo, XFreer>;

// The services of a lookup, each holding its own connection to the X server.
struct Matching {
  std::string class_name;
};
struct Service {
  DisplayPtr display;
};
// Services found by one lookup; next indexes the first not yet handed out, and entries before it
// are left moved-from.
struct Iterator {
  std::vector<Service> pending;  // handed out from the front
  std::size_t next = 0;
};
struct String {
  std::string text;
};
struct Number {
  std::int64_t value;
};
struct Data {
  std::vector<std::uint8_t> bytes;
};
// Values are objects of their own so lookups can hand out borrowed references; they go
// with the dictionary.
struct Dictionary {
  // Maps each key's text to the Ref of a value object; releasing the dictionary erases those
  // objects too.
  std::map<std::string, HidRegistry::Ref, std::less<>> values;
};

using Object = std::variant<Matching, Service, Iterator, String, Number, Data, Dictionary>;

// Converts the screen saver's milliseconds to nanoseconds with a clamp: 1500 ms gives
// 1,500,000,000 ns, and anything above 9,223,372,036,854 ms gives the int64 maximum instead of
// overflowing.
std::int64_t idle_nanoseconds(unsigned long idle_milliseconds) {
  constexpr std::int64_t kPerMillisecond = 1'000'000;
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  if (idle_milliseconds > static_cast<unsigned long>(kMax / kPerMillisecond)) return kMax;
  return static_cast<std::int64_t>(idle_milliseconds) * kPerMillisecond;
}

class X11HidRegistry final : public HidRegistry {
 public:
  Return master_port(Port, Port& port) override {
    // Every lookup reaches the X server on a connection of its own; the port only has
    // to be something other than null.
    port = Port{1};
    return Return::success;
  }

  Ref service_matching(std::string_view class_name) override {
    return add(Matching{std::string(class_name)});
  }

  Return get_matching_services(Port port, Ref matching, Ref& iterator) override {
    iterator = Ref::null;
    auto* wanted = find<Matching>(matching);
    const bool is_matching = wanted != nullptr;
    // Copied out before release erases the Matching, which the call takes over on every outcome;
    // only a null port or a ref that is no Matching fails.
    std::string class_name = is_matching ? wanted->class_name : std::string();
    release(matching);
    if (port == Port::null || !is_matching) {
      errno = EINVAL;
      return Return::failure;
    }
    // An unknown class, no display or no screen-saver extension leave this empty yet succeed: the
    // caller finds no service, not an error.
    Iterator found;
    if (class_name == kHidSystemClass) {
      // With no name XOpenDisplay uses the DISPLAY variable; the connection is kept only when the
      // extension is present, and is closed at once otherwise.
      if (DisplayPtr display{XOpenDisplay(nullptr)}) {
        int event_base = 0, error_base = 0;
        if (XScreenSaverQueryExtension(display.get(), &event_base, &error_base)) {
          found.pending.push_back(Service{std::move(display)});
        }
      }
    }
    iterator = add(std::move(found));
    return Return::success;
  }

  // Moves each pending service into an object of its own, so it and its connection are handed out
  // once; later calls return null.
  Ref iterator_next(Ref iterator) override {
    auto* it = find<Iterator>(iterator);
    if (it == nullptr || it->next >= it->pending.size()) return Ref::null;
    Service service = std::move(it->pending[it->next++]);
    return add(std::move(service));
  }

  Return create_properties(Ref service, Ref& properties) override {
    properties = Ref::null;
    auto* hid = find<Service>(service);
    if (hid == nullptr) {
      errno = EINVAL;
      return Return::failure;
    }
    // Read anew on each call, not when the service was found; the deleter frees the info on every
    // return path.
    ScreenSaverInfoPtr info{XScreenSaverAllocInfo()};
    if (!info) {
      errno = ENOMEM;
      return Return::failure;
    }
    Display* display = hid->display.get();
    if (!XScreenSaverQueryInfo(display, DefaultRootWindow(display), info.get())) {
      errno = EIO;
      return Return::failure;
    }
    // The Number is added before the dictionary that borrows it; releasing the dictionary frees
    // it, so the value is not released separately.
    Ref idle = add(Number{idle_nanoseconds(info->idle)});
    Dictionary dictionary;
    dictionary.values.emplace(std::string(kIdleTimeKey), idle);
    properties = add(std::move(dictionary));
    return Return::success;
  }

  Ref create_string(std::string_view utf8) override { return add(String{std::string(utf8)}); }

  bool dictionary_get_value(Ref dictionary, Ref key, Ref& value) override {
    auto* dict = find<Dictionary>(dictionary);
    auto* name = find<String>(key);
    if (dict == nullptr || name == nullptr) return false;
    auto it = dict->values.find(name->text);
    if (it == dict->values.end()) return false;
    value = it->second;
    return true;
  }

  // This backend makes no Data objects, so only the idle Number reads as number and any other ref
  // reads as other.
  ValueType type_of(Ref value) override {
    if (find<Data>(value) != nullptr) return ValueType::data;
    if (find<Number>(value) != nullptr) return ValueType::number;
    return ValueType::other;
  }

  std::size_t data_length(Ref data) override {
    auto* d = find<Data>(data);
    return d == nullptr ? 0 : d->bytes.size();
  }

  void data_get_bytes(Ref data, std::size_t location, std::span<std::uint8_t> out) override {
    auto* d = find<Data>(data);
    // Checks location first so size minus location cannot underflow; a range outside the data
    // copies nothing and leaves out as it was.
    if (d == nullptr || location > d->bytes.size() || out.size() > d->bytes.size() - location) {
      return;
    }
    std::copy_n(d->bytes.begin() + static_cast<std::ptrdiff_t>(location), out.size(), out.begin());
  }

  // Stored as int64 already, so a Number always converts whole; any other ref gives false and
  // leaves out unset.
  bool number_get_int64(Ref number, std::int64_t& out) override {
    auto* n = find<Number>(number);
    if (n == nullptr) return false;
    out = n->value;
    return true;
  }

  // Unknown or already released refs are ignored. A dictionary's value objects go with it, and
  // erasing a Service or Iterator closes its X connections through DisplayPtr.
  void release(Ref object) override {
    auto it = objects_.find(object);
    if (it == objects_.end()) return;
    if (auto* dict = std::get_if<Dictionary>(&it->second)) {
      for (const auto& [name, value] : dict->values) objects_.erase(value);
    }
    objects_.erase(it);
  }

 private:
  // Refs count up from 1, so none equals Ref::null.
  Ref add(Object object) {
    Ref ref{++last_};
    objects_.emplace(ref, std::move(object));
    return ref;
  }

  template <class T>
  T* find(Ref ref) {
    auto it = objects_.find(ref);
    return it == objects_.end() ? nullptr : std::get_if<T>(&it->second);
  }

  std::unordered_map<Ref, Object> objects_;
  std::uintptr_t last_ = 0;
};

}  // namespace

std::unique_ptr<HidRegistry> system_hid_registry() { return std::make_unique<X11HidRegistry>(); }

}  // namespace corvane::platform
