/*
 * Keeps a flat list of listeners, each tied to a window label, an event name and a page callback
 * handle. Matching events go to the Deliver function given at construction. Listener ids come from
 * one counter starting at 1 and are not reused. emit and emit_to both go through send, which
 * filters by event name and, for emit_to, by target label. forget_window drops all of a window's
 * listeners at once.
 */
#include "shell/families/event_bus.h"

#include <algorithm>

namespace corvane::shell {

bool EventBus::valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

// Duplicates are not merged. The same label, event and handler listened twice get two ids, and one
// emit then delivers twice.
std::uint64_t EventBus::listen(std::string label, std::string event, std::uint64_t handler) {
  std::uint64_t id = next_id_++;
  listeners_.push_back(Listener{id, std::move(label), std::move(event), handler});
  return id;
}

bool EventBus::unlisten(std::string_view label, std::string_view event, std::uint64_t id) {
  auto it = std::find_if(listeners_.begin(), listeners_.end(), [&](const Listener& l) {
    // All three must match, so one window cannot remove another window's listener by guessing its
    // id.
    return l.id == id && l.label == label && l.event == event;
  });
  if (it == listeners_.end()) return false;
  listeners_.erase(it);
  return true;
}

void EventBus::forget_window(std::string_view label) {
  std::erase_if(listeners_, [&](const Listener& l) { return l.label == label; });
}

std::size_t EventBus::emit(std::string_view event, const Json& payload) {
  return send(nullptr, event, payload);
}

std::size_t EventBus::emit_to(std::string_view target, std::string_view event,
                              const Json& payload) {
  // Copied into a string because send compares through a std::string pointer; a null pointer means
  // every window.
  std::string label(target);
  return send(&label, event, payload);
}

std::size_t EventBus::send(const std::string* target, std::string_view event, const Json& payload) {
  // A listener may listen or unlisten while it runs; deliver to a snapshot.
  std::vector<Listener> reached;
  for (const Listener& l : listeners_) {
    if (l.event == event && (target == nullptr || l.label == *target)) reached.push_back(l);
  }
  for (const Listener& l : reached) {
    // The listener's id goes with each message, so the page can tell which of its listeners is
    // called.
    Json message = {{"event", std::string(event)}, {"id", l.id}, {"payload", payload}};
    deliver_(l.label, l.handler, message);
  }
  // Counts the snapshot, so a listener removed by an earlier callback during this send is still
  // counted and still called.
  return reached.size();
}

}  // namespace corvane::shell
