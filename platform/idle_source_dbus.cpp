// The desktop's idle monitors on the session bus. Each call is a blocking round trip on
// the caller's thread, so it is bounded: a service that hangs costs the caller at most
// the timeout, and a name nobody owns is refused by the bus at once.
#include <gio/gio.h>

#include "platform/glib_ptr.h"
#include "platform/idle_source.h"

namespace corvane::platform {
namespace {

constexpr int kCallTimeoutMs = 500;

struct Method {
  const char* service;
  const char* path;
  const char* interface;
  const char* member;
};

class BusIdleSource final : public IdleSource {
 public:
  explicit BusIdleSource(Method method) : method_(method) {}

  std::optional<std::uint64_t> idle_milliseconds() override {
    GErrorPtr failed;
    // The process's shared connection: the application has it open already.
    auto bus = GObjectPtr<GDBusConnection>::adopt(
        g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, out(failed)));
    if (!bus) return std::nullopt;
    // Never started on demand: a service that is not running has no idle count to give.
    GVariantPtr reply(g_dbus_connection_call_sync(
        bus.get(), method_.service, method_.path, method_.interface, method_.member, nullptr,
        nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, kCallTimeoutMs, nullptr, out(failed)));
    if (!reply) return std::nullopt;
    if (g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(t)"))) {
      guint64 milliseconds = 0;
      g_variant_get(reply.get(), "(t)", &milliseconds);
      return milliseconds;
    }
    if (g_variant_is_of_type(reply.get(), G_VARIANT_TYPE("(u)"))) {
      guint32 milliseconds = 0;
      g_variant_get(reply.get(), "(u)", &milliseconds);
      return milliseconds;
    }
    return std::nullopt;
  }

 private:
  Method method_;
};

}  // namespace

std::unique_ptr<IdleSource> mutter_idle_monitor() {
  return std::make_unique<BusIdleSource>(Method{"org.gnome.Mutter.IdleMonitor",
                                                "/org/gnome/Mutter/IdleMonitor/Core",
                                                "org.gnome.Mutter.IdleMonitor", "GetIdletime"});
}

std::unique_ptr<IdleSource> screensaver_idle_time() {
  // Answered in milliseconds by the desktops that implement it (KDE's included).
  return std::make_unique<BusIdleSource>(
      Method{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
             "org.freedesktop.ScreenSaver", "GetSessionIdleTime"});
}

}  // namespace corvane::platform
