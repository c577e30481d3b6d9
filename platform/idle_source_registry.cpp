/*
 * Implements HidRegistry on top of the idle sources. A lookup of the "IOHIDSystem" class asks the
 * sources once through first_idle_answer, converts the milliseconds to nanoseconds and keeps that
 * reading in a Service. create_properties then wraps the reading in a dictionary under
 * "HIDIdleTime". Every object lives in one table behind objects_, keyed by refs counted up from 1,
 * and release erases entries, a dictionary taking its value objects with it. Callers follow the
 * interface's order: port, matching, services, iterator, properties, key, value, releasing each
 * owned object.
 */
#include "platform/idle_source_registry.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace corvane::platform {
namespace {

constexpr std::string_view kHidSystemClass = "IOHIDSystem";
constexpr std::string_view kIdleTimeKey = "HIDIdleTime";

struct Matching {
  std::string class_name;
};
// A service holds the reading taken when it was looked up.
struct Service {
  // Taken once at lookup, so every create_properties on the same service reports the same value.
  std::int64_t idle_nanoseconds;
};
struct Iterator {
  std::vector<Service> pending;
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
  std::map<std::string, HidRegistry::Ref, std::less<>> values;
};

using Object = std::variant<Matching, Service, Iterator, String, Number, Data, Dictionary>;

// Clamps instead of overflowing: 1500 ms gives 1,500,000,000 ns, and anything above
// 9,223,372,036,854 ms (the int64 maximum divided by a million) gives the maximum.
std::int64_t to_nanoseconds(std::uint64_t milliseconds) {
  constexpr std::uint64_t kPerMillisecond = 1'000'000;
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  if (milliseconds > static_cast<std::uint64_t>(kMax) / kPerMillisecond) return kMax;
  return static_cast<std::int64_t>(milliseconds * kPerMillisecond);
}

}  // namespace

struct IdleSourceRegistry::Objects {
  std::unordered_map<Ref, Object> table;
  // Refs count up from 1, so none equals Ref::null.
  std::uintptr_t last = 0;

  Ref add(Object object) {
    Ref ref{++last};
    table.emplace(ref, std::move(object));
    return ref;
  }

  template <class T>
  T* find(Ref ref) {
    auto it = table.find(ref);
    return it == table.end() ? nullptr : std::get_if<T>(&it->second);
  }
};

IdleSourceRegistry::IdleSourceRegistry(IdleSources sources)
    : sources_(std::move(sources)), objects_(std::make_unique<Objects>()) {}

IdleSourceRegistry::~IdleSourceRegistry() = default;

// The number of objects not yet released, dictionary values included.
std::size_t IdleSourceRegistry::held() const { return objects_->table.size(); }

HidRegistry::Return IdleSourceRegistry::master_port(Port, Port& port) {
  // Every lookup asks the sources anew; the port only has to be something other than null.
  port = Port{1};
  return Return::success;
}

HidRegistry::Ref IdleSourceRegistry::service_matching(std::string_view class_name) {
  return objects_->add(Matching{std::string(class_name)});
}

HidRegistry::Return IdleSourceRegistry::get_matching_services(Port port, Ref matching,
                                                              Ref& iterator) {
  iterator = Ref::null;
  auto* wanted = objects_->find<Matching>(matching);
  const bool is_matching = wanted != nullptr;
  // Copied out before release erases the Matching, which the interface hands over on every
  // outcome.
  const std::string class_name = is_matching ? wanted->class_name : std::string();
  release(matching);
  if (port == Port::null || !is_matching) {
    errno = EINVAL;
    return Return::failure;
  }
  Iterator found;
  if (class_name == kHidSystemClass) {
    // Unlike an unknown class, which gives an empty iterator, no answering source fails with
    // ENODEV; the sources are asked only for this class.
    const auto milliseconds = first_idle_answer(sources_);
    if (!milliseconds) {
      errno = ENODEV;
      return Return::failure;
    }
    found.pending.push_back(Service{to_nanoseconds(*milliseconds)});
  }
  iterator = objects_->add(std::move(found));
  return Return::success;
}

HidRegistry::Ref IdleSourceRegistry::iterator_next(Ref iterator) {
  auto* it = objects_->find<Iterator>(iterator);
  if (it == nullptr || it->next >= it->pending.size()) return Ref::null;
  // Copies the service into a new object, so each pending one is handed out once and the iterator
  // keeps its own entry.
  return objects_->add(it->pending[it->next++]);
}

HidRegistry::Return IdleSourceRegistry::create_properties(Ref service, Ref& properties) {
  properties = Ref::null;
  auto* hid = objects_->find<Service>(service);
  if (hid == nullptr) {
    errno = EINVAL;
    return Return::failure;
  }
  // The Number belongs to the dictionary and is erased with it, so it is not released separately.
  Ref idle = objects_->add(Number{hid->idle_nanoseconds});
  Dictionary dictionary;
  dictionary.values.emplace(std::string(kIdleTimeKey), idle);
  properties = objects_->add(std::move(dictionary));
  return Return::success;
}

HidRegistry::Ref IdleSourceRegistry::create_string(std::string_view utf8) {
  return objects_->add(String{std::string(utf8)});
}

bool IdleSourceRegistry::dictionary_get_value(Ref dictionary, Ref key, Ref& value) {
  auto* dict = objects_->find<Dictionary>(dictionary);
  auto* name = objects_->find<String>(key);
  if (dict == nullptr || name == nullptr) return false;
  auto it = dict->values.find(name->text);
  if (it == dict->values.end()) return false;
  value = it->second;
  return true;
}

HidRegistry::ValueType IdleSourceRegistry::type_of(Ref value) {
  // No Data object is made here, so the idle value reads as number and other refs as other.
  if (objects_->find<Data>(value) != nullptr) return ValueType::data;
  if (objects_->find<Number>(value) != nullptr) return ValueType::number;
  return ValueType::other;
}

std::size_t IdleSourceRegistry::data_length(Ref data) {
  auto* d = objects_->find<Data>(data);
  return d == nullptr ? 0 : d->bytes.size();
}

void IdleSourceRegistry::data_get_bytes(Ref data, std::size_t location,
                                        std::span<std::uint8_t> out) {
  auto* d = objects_->find<Data>(data);
  // location is checked first so the subtraction cannot underflow; an out-of-range request copies
  // nothing.
  if (d == nullptr || location > d->bytes.size() || out.size() > d->bytes.size() - location) {
    return;
  }
  std::copy_n(d->bytes.begin() + static_cast<std::ptrdiff_t>(location), out.size(), out.begin());
}

bool IdleSourceRegistry::number_get_int64(Ref number, std::int64_t& out) {
  // The value is already an int64, so a Number converts whole and gives true.
  auto* n = objects_->find<Number>(number);
  if (n == nullptr) return false;
  out = n->value;
  return true;
}

// Unknown or already released refs are ignored; a dictionary's values are erased before the
// dictionary itself.
void IdleSourceRegistry::release(Ref object) {
  auto it = objects_->table.find(object);
  if (it == objects_->table.end()) return;
  if (auto* dict = std::get_if<Dictionary>(&it->second)) {
    for (const auto& [name, value] : dict->values) objects_->table.erase(value);
  }
  objects_->table.erase(it);
}

std::unique_ptr<HidRegistry> system_hid_registry() {
  // The sources in session order: the bus services, then the X counter when the display is X11.
  return std::make_unique<IdleSourceRegistry>(session_idle_sources());
}

}  // namespace corvane::platform
