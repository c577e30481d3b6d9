// The device registry the idle time is read from, in the shape of the system's HID
// registry: a master port, services matched by class name and walked with an iterator,
// a service's properties as a dictionary of typed values, and one release for every
// object obtained. The host reads the idle time through this interface alone, so the
// same steps run against the Linux backend and against a test registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace corvane::platform {

class HidRegistry {
 public:
  // An object of the registry; `null` is no object. Every object given out by a call
  // marked "owned" below is released once with release(); borrowed ones never are.
  enum class Ref : std::uintptr_t { null = 0 };
  // The master port is a right to talk to the registry, not an object: never released.
  enum class Port : std::uintptr_t { null = 0 };
  // A failed call sets errno to the cause.
  enum class Return { success, failure };
  enum class ValueType { data, number, other };

  virtual ~HidRegistry() = default;

  // `bootstrap` is the port to reach the registry through; Port::null asks for the default.
  virtual Return master_port(Port bootstrap, Port& port) = 0;
  // Owned: a matching dictionary for the services of `class_name` (null when it cannot be made).
  virtual Ref service_matching(std::string_view class_name) = 0;
  // Takes over `matching` whatever the outcome. `iterator` (owned) may be null on success.
  virtual Return get_matching_services(Port port, Ref matching, Ref& iterator) = 0;
  // Owned: the next service, or null when there are no more.
  virtual Ref iterator_next(Ref iterator) = 0;
  // `properties` (owned) is a dictionary of the service's properties.
  virtual Return create_properties(Ref service, Ref& properties) = 0;
  // Owned: a string made from UTF-8 text, to be used as a dictionary key.
  virtual Ref create_string(std::string_view utf8) = 0;
  // `value` is borrowed: it belongs to `dictionary` and lives no longer than it.
  virtual bool dictionary_get_value(Ref dictionary, Ref key, Ref& value) = 0;
  virtual ValueType type_of(Ref value) = 0;
  virtual std::size_t data_length(Ref data) = 0;
  // Copies the bytes [location, location + out.size()) of `data`; the range must lie
  // inside the data.
  virtual void data_get_bytes(Ref data, std::size_t location, std::span<std::uint8_t> out) = 0;
  // Converts `number` to a signed 64-bit integer; false when the conversion lost
  // something (`out` is still set to the nearest value).
  virtual bool number_get_int64(Ref number, std::int64_t& out) = 0;
  virtual void release(Ref object) = 0;
};

// The registry of this system: one "IOHIDSystem" service whose "HIDIdleTime" is the
// nanoseconds since the last input, as this session's desktop counts them (see
// idle_source_registry.h). Nothing is kept between lookups: each one asks anew.
std::unique_ptr<HidRegistry> system_hid_registry();

}  // namespace corvane::platform
