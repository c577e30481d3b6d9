// shell/families: the toolkit-free logic of the shell's command families (events, page
// resources, window options, paths, the launcher badge, menus, images, tray events, drag
// zones); shell/gtk/families serves them.
//
// Events between windows: pages listen by event name; an event goes to every listener, or
// to the listeners of one target window.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge/invoke.h"

namespace corvane::shell {

// The notice every window gets when a window is destroyed; its payload is {"label": ...}.
inline constexpr std::string_view kWindowDestroyedEvent = "shell://window-destroyed";

class EventBus {
 public:
  // Runs one page callback: the listener's window label, its callback id and the event.
  using Deliver =
      std::function<void(const std::string& label, std::uint64_t handler, const Json& event)>;
  explicit EventBus(Deliver deliver) : deliver_(std::move(deliver)) {}

  std::uint64_t listen(std::string label, std::string event, std::uint64_t handler);
  // False when no such listener (of that window) exists.
  bool unlisten(std::string_view label, std::string_view event, std::uint64_t id);
  // A window that is gone listens no more.
  void forget_window(std::string_view label);

  // Gives the number of listeners reached.
  std::size_t emit(std::string_view event, const Json& payload);
  std::size_t emit_to(std::string_view target, std::string_view event, const Json& payload);

  // Event names are letters, digits and "-/:_"; anything else is refused.
  static bool valid_event_name(std::string_view name);

 private:
  struct Listener {
    std::uint64_t id;
    std::string label;
    std::string event;
    std::uint64_t handler;
  };
  std::size_t send(const std::string* target, std::string_view event, const Json& payload);

  Deliver deliver_;
  std::vector<Listener> listeners_;
  std::uint64_t next_id_ = 1;
};

}  // namespace corvane::shell
