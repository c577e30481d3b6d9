// The desktop's idle monitors as this system's registry reaches them: stand-ins for GNOME's
// idle monitor and the org.freedesktop.ScreenSaver service on the run's own session bus,
// each answering, refusing or answering nonsense, and none at all.
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "native/idle_time.h"
#include "platform/glib_ptr.h"
#include "scoped_env.h"

namespace corvane {
namespace {

using platform::GErrorPtr;
using platform::GObjectPtr;
using platform::out;

struct Milliseconds64 {
  std::uint64_t value;  // as GNOME's monitor answers: (t)
};
struct Milliseconds32 {
  std::uint32_t value;  // as the screen-saver service answers: (u)
};
struct Refuses {};
struct Nonsense {};  // a reply of another type
using Answer = std::variant<Milliseconds64, Milliseconds32, Refuses, Nonsense>;

// The bus name to own, the object path to register, and the interface and method answered at that
// path.
struct Service {
  const char* name;
  const char* path;
  const char* interface;
  const char* method;
};
constexpr Service kMutter{"org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
                          "org.gnome.Mutter.IdleMonitor", "GetIdletime"};
constexpr Service kScreenSaver{"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                               "org.freedesktop.ScreenSaver", "GetSessionIdleTime"};

// Deleters that let unique_ptr release GLib's reference-counted objects with their own unref
// functions.
struct MainContextUnref {
  void operator()(GMainContext* c) const { g_main_context_unref(c); }
};
struct MainLoopUnref {
  void operator()(GMainLoop* l) const { g_main_loop_unref(l); }
};
struct NodeInfoUnref {
  void operator()(GDBusNodeInfo* n) const { g_dbus_node_info_unref(n); }
};

// One service on the bus, served from a thread of its own so that the blocking calls of
// the code under test get their answers. Its name is owned once the constructor returns
// and released when it goes.
class StandIn {
 public:
  // Blocks on the promise until the serving thread either owns the name (empty text) or gives up
  // with a reason. In the second case the thread has already returned, so it is joined and the
  // reason thrown, and a test never runs before its service is reachable.
  StandIn(Service service, Answer answer)
      : service_(service),
        answer_(answer),
        context_(g_main_context_new()),
        loop_(g_main_loop_new(context_.get(), FALSE)) {
    std::promise<std::string> ready;
    auto started = ready.get_future();
    // The thread may hold ready by reference because it touches the promise only before get
    // returns. It does so once: with an empty text inside run_until_quit on success, or in serve
    // on failure.
    thread_ = std::thread([this, &ready] { serve(ready); });
    const std::string failure = started.get();
    if (!failure.empty()) {
      thread_.join();
      throw std::runtime_error(failure);
    }
  }
  // Quitting the loop lets run_until_quit unregister the object and close the connection, which
  // drops the name; the join waits for that.
  ~StandIn() {
    g_main_loop_quit(loop_.get());
    thread_.join();
  }
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

 private:
  void serve(std::promise<std::string>& ready) {
    // The object is registered while context_ is this thread's default, so its incoming calls are
    // dispatched through context_, which loop_ runs here.
    g_main_context_push_thread_default(context_.get());
    std::string failure = run_until_quit(ready);
    g_main_context_pop_thread_default(context_.get());
    if (!failure.empty()) ready.set_value(failure);
  }

  std::string run_until_quit(std::promise<std::string>& ready) {
    GErrorPtr failed;
    // A connection of its own, opened from the session bus's address, so closing it touches no
    // other connection of the process.
    platform::GCharPtr address(
        g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, out(failed)));
    if (!address) return "no session bus: " + platform::error_text(failed);
    auto bus = GObjectPtr<GDBusConnection>::adopt(g_dbus_connection_new_for_address_sync(
        address.get(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, out(failed)));
    if (!bus) return "cannot connect: " + platform::error_text(failed);

    // The reply's type as declared: GDBus checks every reply against it.
    const char* type = std::holds_alternative<Milliseconds32>(answer_) ? "u"
                       : std::holds_alternative<Nonsense>(answer_)     ? "s"
                                                                       : "t";
    // For kScreenSaver with Milliseconds32, this declares GetSessionIdleTime with one out argument
    // of type u. Refuses keeps t, since its reply is an error and never checked against the type.
    const std::string xml = std::string("<node><interface name='") + service_.interface +
                            "'><method name='" + service_.method + "'><arg direction='out' type='" +
                            type + "'/></method></interface></node>";
    std::unique_ptr<GDBusNodeInfo, NodeInfoUnref> node(
        g_dbus_node_info_new_for_xml(xml.c_str(), out(failed)));
    if (!node) return "bad interface: " + platform::error_text(failed);
    // Only method calls are handled. The table is static so it outlives the registration, and this
    // comes back to on_call as user data.
    static const GDBusInterfaceVTable vtable{&StandIn::on_call, nullptr, nullptr, {}};
    const guint object = g_dbus_connection_register_object(
        bus.get(), service_.path, node->interfaces[0], &vtable, this, nullptr, out(failed));
    // A registration id of 0 means the object was not registered.
    if (object == 0) return "cannot register: " + platform::error_text(failed);

    // 4: do not queue; 1 in the reply: now the primary owner.
    platform::GVariantPtr owned(g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "RequestName", g_variant_new("(su)", service_.name, 4u), G_VARIANT_TYPE("(u)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr, out(failed)));
    // outcome stays 0 if the call itself failed, so that case and any reply other than 1 both give
    // up.
    guint32 outcome = 0;
    if (owned) g_variant_get(owned.get(), "(u)", &outcome);
    if (outcome != 1) return std::string("cannot own ") + service_.name;

    // Readiness is signalled only after the name is owned, so the code under test finds the
    // service by name.
    ready.set_value("");
    g_main_loop_run(loop_.get());
    g_dbus_connection_unregister_object(bus.get(), object);
    g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
    return "";
  }

  // Every call gets the same answer, whatever its method or parameters. The value's type must
  // match the one run_until_quit declared, or GDBus rejects the reply.
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
    const Answer& answer = static_cast<StandIn*>(data)->answer_;
    if (const auto* ms = std::get_if<Milliseconds64>(&answer)) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(t)", ms->value));
    } else if (const auto* ms32 = std::get_if<Milliseconds32>(&answer)) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", ms32->value));
    } else if (std::holds_alternative<Nonsense>(answer)) {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(s)", "a while"));
    } else {
      g_dbus_method_invocation_return_dbus_error(
          invocation, "org.freedesktop.DBus.Error.NotSupported", "not on this desktop");
    }
  }

  Service service_;
  Answer answer_;
  std::unique_ptr<GMainContext, MainContextUnref> context_;
  std::unique_ptr<GMainLoop, MainLoopUnref> loop_;
  std::thread thread_;
};

// The error text expected when no bus service gives a usable answer.
constexpr const char* kNoSource = "Unable to lookup IOHIDSystem: No such device (os error 19)";

struct Case {
  const char* name;
  std::optional<Answer> mutter;  // nothing: no such service on the bus
  std::optional<Answer> screensaver;
  // Whole seconds on success, otherwise the exact error text.
  std::variant<std::uint64_t, std::string> expected;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Idle times go in as milliseconds and come out as whole seconds, truncated: 7'400 ms gives 7 and
// 4'200 gives 4. Mutter is used whenever it answers with a (t). A refusal or a reply of the wrong
// type falls through to the screen-saver service, which may also answer in 64 bits.
const Case kCases[] = {
    {"mutter_alone", Milliseconds64{7'400}, std::nullopt, 7u},
    {"mutter_before_the_screensaver", Milliseconds64{7'400}, Milliseconds32{4'200}, 7u},
    {"screensaver_alone", std::nullopt, Milliseconds32{4'200}, 4u},
    {"mutter_refuses", Refuses{}, Milliseconds32{4'200}, 4u},
    {"mutter_answers_nonsense", Nonsense{}, Milliseconds32{4'200}, 4u},
    {"screensaver_in_64_bits", std::nullopt, Milliseconds64{12'000}, 12u},
    {"both_refuse", Refuses{}, Refuses{}, kNoSource},
    {"neither_there", std::nullopt, std::nullopt, kNoSource},
};

class BusSources : public ::testing::TestWithParam<Case> {
 protected:
  // Only the bus: the X server's counter is out of the picture.
  testing::ScopedEnv display_{"DISPLAY", std::nullopt};
  testing::ScopedEnv wayland_{"WAYLAND_DISPLAY", std::nullopt};
};

TEST_P(BusSources, TheFirstServiceThatAnswersGivesTheIdleTime) {
  const Case& c = GetParam();
  std::vector<std::unique_ptr<StandIn>> services;
  if (c.mutter) services.push_back(std::make_unique<StandIn>(kMutter, *c.mutter));
  if (c.screensaver) services.push_back(std::make_unique<StandIn>(kScreenSaver, *c.screensaver));

  auto registry = platform::system_hid_registry();
  auto answer = native::system_idle_seconds(*registry);
  if (const auto* seconds = std::get_if<std::uint64_t>(&c.expected)) {
    ASSERT_TRUE(answer.ok()) << answer.error();
    // The answer is compared as JSON text: 7 seconds dumps as "7".
    EXPECT_EQ(answer->dump(), std::to_string(*seconds));
  } else {
    // The streamed dump is evaluated only when the assertion fails, which is when answer does hold
    // a value.
    ASSERT_FALSE(answer.ok()) << answer->dump();
    EXPECT_EQ(answer.error(), std::get<std::string>(c.expected));
  }
}

// Each instance is named after its case, e.g.
// BusSources.TheFirstServiceThatAnswersGivesTheIdleTime/mutter_alone.
INSTANTIATE_TEST_SUITE_P(StandIns, BusSources, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace corvane
