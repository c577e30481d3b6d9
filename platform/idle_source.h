// Where the time since the last input comes from. A desktop keeps that count itself (a
// Wayland compositor sees every input, the X server only what reaches X clients), so the
// desktop's own idle monitors are asked first and the X server's counter last.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace corvane::platform {

class IdleSource {
 public:
  virtual ~IdleSource() = default;
  // The milliseconds since the last input; nothing when the source is not there or
  // cannot tell.
  virtual std::optional<std::uint64_t> idle_milliseconds() = 0;
};

using IdleSources = std::vector<std::unique_ptr<IdleSource>>;

// The answer of the first of `sources` that answers, asking them in order and no further;
// nothing when none does.
std::optional<std::uint64_t> first_idle_answer(const IdleSources& sources);

// GNOME's compositor (X11 and Wayland sessions): org.gnome.Mutter.IdleMonitor on the
// session bus.
std::unique_ptr<IdleSource> mutter_idle_monitor();
// KDE and other desktops: org.freedesktop.ScreenSaver on the session bus.
std::unique_ptr<IdleSource> screensaver_idle_time();
// The X server's screen-saver counter on the default display.
std::unique_ptr<IdleSource> x11_idle_counter();

// This session's sources in the order they are asked: the two bus services, then the X
// server's counter when the session's display is X11 (under XWayland the X server sees
// only the input to X clients, so its count would be wrong).
IdleSources session_idle_sources();

}  // namespace corvane::platform
