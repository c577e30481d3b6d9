/*
 * Turns a tray icon event into the object a page receives. Enum values become their names through
 * switch helpers, which fall back to the first name for a value outside the enum. Every event
 * carries kind, id, position and rect. Only clicks and double clicks add the button, and only
 * single clicks add its state.
 */
#include "shell/families/tray_event_json.h"

namespace corvane::shell {

namespace {

const char* kind_name(TrayIconEventKind kind) {
  switch (kind) {
    case TrayIconEventKind::Click:
      return "Click";
    case TrayIconEventKind::DoubleClick:
      return "DoubleClick";
    case TrayIconEventKind::Enter:
      return "Enter";
    case TrayIconEventKind::Move:
      return "Move";
    case TrayIconEventKind::Leave:
      return "Leave";
  }
  return "Click";
}

const char* button_name(MouseButton button) {
  switch (button) {
    case MouseButton::Left:
      return "Left";
    case MouseButton::Right:
      return "Right";
    case MouseButton::Middle:
      return "Middle";
  }
  return "Left";
}

Json position_json(const Position& position) { return Json{{"x", position.x}, {"y", position.y}}; }

}  // namespace

Json tray_event_json(const TrayIconEvent& event) {
  Json out = Json::object();
  out["kind"] = kind_name(event.kind);
  out["id"] = event.id;
  out["position"] = position_json(event.position);
  out["rect"] = Json{{"position", position_json(event.rect.position)},
                     {"size", Json{{"width", event.rect.width}, {"height", event.rect.height}}}};
  // Enter, Move and Leave carry no button, so the key is left out rather than filled with a
  // default.
  if (event.kind == TrayIconEventKind::Click || event.kind == TrayIconEventKind::DoubleClick) {
    out["button"] = button_name(event.button);
  }
  if (event.kind == TrayIconEventKind::Click) {
    out["buttonState"] = event.button_state == MouseButtonState::Down ? "Down" : "Up";
  }
  return out;
}

}  // namespace corvane::shell
