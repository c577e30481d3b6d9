// The body of "system_idle_seconds".
#pragma once

#include <cstdint>

#include "platform/hid_registry.h"
#include "platform/result.h"
#include "shell/app.h"

namespace corvane::native {

// The nanoseconds since the last input, from the "HIDIdleTime" property of the first
// "IOHIDSystem" service; 0 when the property is not there, cannot be read or is negative.
// Only the two lookups fail. Looks the service up anew on every call and releases all it obtained.
Result<std::uint64_t> read_hid_idle_time(platform::HidRegistry& registry);

// The whole seconds of read_hid_idle_time, as a JSON number.
Result<shell::Json> system_idle_seconds(platform::HidRegistry& registry);
// The same over this system's registry.
Result<shell::Json> system_idle_seconds(shell::App& app);

}  // namespace corvane::native
