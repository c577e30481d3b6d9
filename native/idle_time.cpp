#include "native/idle_time.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/os_error.h"

namespace corvane::native {
namespace {

using Registry = platform::HidRegistry;
using Ref = Registry::Ref;

constexpr std::uint64_t kNanosecondsPerSecond = 1'000'000'000;

// Releases what a lookup obtained when it goes out of scope, so every way out of the
// steps below releases each object once and only after the value has been read.
class Owned {
 public:
  explicit Owned(Registry& registry) : registry_(registry) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  ~Owned() {
    if (ref != Ref::null) registry_.release(ref);
  }
  Ref ref = Ref::null;

 private:
  Registry& registry_;
};

std::uint64_t read_value(Registry& registry, Ref value) {
  switch (registry.type_of(value)) {
    case Registry::ValueType::data: {
      // The value is meant to be 8 bytes; a shorter one gives the bytes it has, never
      // more than it holds.
      std::array<std::uint8_t, sizeof(std::uint64_t)> buffer{};
      const std::size_t length = std::min(buffer.size(), registry.data_length(value));
      registry.data_get_bytes(value, 0, std::span(buffer).first(length));
      std::uint64_t nanoseconds = 0;
      std::memcpy(&nanoseconds, buffer.data(), buffer.size());
      return nanoseconds;
    }
    case Registry::ValueType::number: {
      std::int64_t number = 0;
      // A lossy conversion still gives the nearest value, which is good enough here.
      (void)registry.number_get_int64(value, number);
      // No time has passed before the last input: a negative count taken as unsigned
      // would be centuries of idleness.
      return number < 0 ? 0 : static_cast<std::uint64_t>(number);
    }
    case Registry::ValueType::other:
      break;
  }
  return 0;
}

}  // namespace

Result<std::uint64_t> read_hid_idle_time(Registry& registry) {
  // 1. The master port.
  Registry::Port port = Registry::Port::null;
  if (registry.master_port(Registry::Port::null, port) != Registry::Return::success) {
    const int cause = errno;
    return error("Unable to open mach port: " + os_error_text(cause));
  }

  // 2. The services of the class; the lookup takes over the matching dictionary.
  Owned iterator(registry);
  Ref matching = registry.service_matching("IOHIDSystem");
  if (registry.get_matching_services(port, matching, iterator.ref) != Registry::Return::success) {
    const int cause = errno;
    return error("Unable to lookup IOHIDSystem: " + os_error_text(cause));
  }

  // 3. No iterator: nothing to read.
  if (iterator.ref == Ref::null) return std::uint64_t{0};

  // 4. The first service only.
  Owned service(registry);
  service.ref = registry.iterator_next(iterator.ref);
  if (service.ref == Ref::null) return std::uint64_t{0};

  // 5. Its properties.
  Owned properties(registry);
  if (registry.create_properties(service.ref, properties.ref) != Registry::Return::success) {
    return std::uint64_t{0};
  }

  // 6. The key, released as soon as it has been looked up.
  Ref value = Ref::null;
  bool present = false;
  {
    Owned key(registry);
    key.ref = registry.create_string("HIDIdleTime");
    present = registry.dictionary_get_value(properties.ref, key.ref, value);
  }
  if (!present) return std::uint64_t{0};

  // 7. The value belongs to the properties, which are still held here.
  const std::uint64_t nanoseconds = read_value(registry, value);

  // 8. and 9. The properties, the service and the iterator go as the scopes end.
  return nanoseconds;
}

Result<shell::Json> system_idle_seconds(Registry& registry) {
  auto nanoseconds = read_hid_idle_time(registry);
  if (!nanoseconds) return error(nanoseconds.error());
  return shell::Json(*nanoseconds / kNanosecondsPerSecond);
}

Result<shell::Json> system_idle_seconds(shell::App&) {
  auto registry = platform::system_hid_registry();
  return system_idle_seconds(*registry);
}

}  // namespace corvane::native
