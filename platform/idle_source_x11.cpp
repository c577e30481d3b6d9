// The X server's count: what the screen-saver extension reports for the default screen,
// on a connection of its own for each reading.
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include "platform/idle_source.h"

namespace corvane::platform {
namespace {

struct DisplayCloser {
  void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct XFreer {
  void operator()(void* data) const { XFree(data); }
};
using ScreenSaverInfoPtr = std::unique_ptr<XScreenSaverInfo, XFreer>;

class X11IdleCounter final : public IdleSource {
 public:
  std::optional<std::uint64_t> idle_milliseconds() override {
    DisplayPtr display{XOpenDisplay(nullptr)};
    if (!display) return std::nullopt;
    int event_base = 0, error_base = 0;
    if (!XScreenSaverQueryExtension(display.get(), &event_base, &error_base)) {
      return std::nullopt;
    }
    ScreenSaverInfoPtr info{XScreenSaverAllocInfo()};
    if (!info) return std::nullopt;
    if (!XScreenSaverQueryInfo(display.get(), DefaultRootWindow(display.get()), info.get())) {
      return std::nullopt;
    }
    return static_cast<std::uint64_t>(info->idle);
  }
};

}  // namespace

std::unique_ptr<IdleSource> x11_idle_counter() { return std::make_unique<X11IdleCounter>(); }

}  // namespace corvane::platform
