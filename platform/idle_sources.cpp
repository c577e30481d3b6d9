/*
 * Builds the ordered list of idle sources for this session and asks them in turn: the Mutter idle
 * monitor, then the screensaver's idle time, then the X server's screen-saver count, which is
 * added only when the environment looks like a plain X11 session.
 */
#include <cstdlib>
#include <string_view>

#include "platform/idle_source.h"

namespace corvane::platform {
namespace {

bool is_set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

bool display_is_x11() {
  const char* session = std::getenv("XDG_SESSION_TYPE");
  const bool wayland_session = session != nullptr && std::string_view(session) == "wayland";
  return is_set("DISPLAY") && !is_set("WAYLAND_DISPLAY") && !wayland_session;
}

}  // namespace

std::optional<std::uint64_t> first_idle_answer(const IdleSources& sources) {
  for (const auto& source : sources) {
    // The first source giving any value wins, 0 included, and later sources are not asked; an
    // empty list gives nullopt.
    if (auto answer = source->idle_milliseconds()) return answer;
  }
  return std::nullopt;
}

IdleSources session_idle_sources() {
  IdleSources sources;
  sources.push_back(mutter_idle_monitor());
  sources.push_back(screensaver_idle_time());
  if (display_is_x11()) sources.push_back(x11_idle_counter());
  return sources;
}

}  // namespace corvane::platform
