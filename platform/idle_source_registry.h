// The HID registry over the desktop's idle sources: one "IOHIDSystem" service whose
// "HIDIdleTime" is the nanoseconds since the last input, as the first source that answers
// tells them. When no source answers, looking the service up fails with ENODEV, so the
// caller reports an error instead of an idle time of 0 that would never change.
#pragma once

#include <memory>

#include "platform/hid_registry.h"
#include "platform/idle_source.h"

namespace corvane::platform {

class IdleSourceRegistry final : public HidRegistry {
 public:
  explicit IdleSourceRegistry(IdleSources sources);
  ~IdleSourceRegistry() override;
  IdleSourceRegistry(const IdleSourceRegistry&) = delete;
  IdleSourceRegistry& operator=(const IdleSourceRegistry&) = delete;

  // The objects given out and not yet released, values inside dictionaries included.
  std::size_t held() const;

  Return master_port(Port bootstrap, Port& port) override;
  Ref service_matching(std::string_view class_name) override;
  Return get_matching_services(Port port, Ref matching, Ref& iterator) override;
  Ref iterator_next(Ref iterator) override;
  Return create_properties(Ref service, Ref& properties) override;
  Ref create_string(std::string_view utf8) override;
  bool dictionary_get_value(Ref dictionary, Ref key, Ref& value) override;
  ValueType type_of(Ref value) override;
  std::size_t data_length(Ref data) override;
  void data_get_bytes(Ref data, std::size_t location, std::span<std::uint8_t> out) override;
  bool number_get_int64(Ref number, std::int64_t& out) override;
  void release(Ref object) override;

 private:
  struct Objects;
  IdleSources sources_;
  std::unique_ptr<Objects> objects_;
};

}  // namespace corvane::platform
