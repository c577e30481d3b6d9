/*
 * Builds the definition of a window that a page opens, starting from the main window's definition
 * and applying the call's arguments. Every argument is checked before the definition is returned,
 * so a failing call yields only an error. A small factory makes range-checking readers, which the
 * optional-argument decoder applies to each number. The boolean options are read through a table
 * that pairs each key with the field it sets.
 */
#include "shell/families/window_options.h"

#include <algorithm>

#include "shell/bridge/family_args.h"

namespace corvane::shell {

namespace {

// X coordinates and sizes are 16-bit; anything beyond is no real window.
constexpr double kLargest = 32767;

// A number in [low, kLargest], or (low, kLargest] when `low` itself is no size.
auto ranged(double low, bool low_allowed) {
  // The reader first requires a finite number and only then checks the range. With ranged(0,
  // false), 0 fails as "above 0", while ranged(0, true) accepts it. With ranged(-32767, true),
  // -32767 passes and -32768 fails.
  return [=](const Json& value) -> Result<double> {
    auto number = read_number(value);
    if (!number) return number;
    if (*number < low || (*number == low && !low_allowed) || *number > kLargest) {
      return error("invalid value: " + describe_json_value(value) + ", expected a number " +
                   (low_allowed ? "from " : "above ") + std::to_string(static_cast<int>(low)) +
                   " to " + std::to_string(static_cast<int>(kLargest)));
    }
    return number;
  };
}

}  // namespace

bool valid_window_label(std::string_view label) {
  if (label.empty()) return false;
  return std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  });
}

Result<manifest::WindowDefinition> window_from_args(const Invoke& call,
                                                    const manifest::WindowDefinition& base,
                                                    const OwnPages& own) {
  manifest::WindowDefinition def = base;
  def.create = true;
  // The base's size limits and position are cleared, so the new window inherits none of them. It
  // also starts neither maximized nor fullscreen.
  def.min_width = def.min_height = def.max_width = def.max_height = std::nullopt;
  def.x = def.y = std::nullopt;
  def.maximized = def.fullscreen = false;

  // The label is required. A missing or non-string label fails here, before any other argument is
  // read.
  auto label = decode_arg<std::string>(call, "label", read_string);
  if (!label) return error(label.error());
  if (!valid_window_label(*label)) {
    return error(
        argument_error(call.command, "label",
                       "a window label is letters, digits and \"-/:_\", not " +
                           Json(*label).dump(-1, ' ', false, Json::error_handler_t::replace)));
  }
  def.label = *label;

  auto url = decode_optional_arg<std::string>(call, "url", read_string);
  if (!url) return error(url.error());
  // An absent or empty url keeps the base's url, so the window shows the main window's page.
  if (*url && !(*url)->empty()) {
    auto page = own.resolve(**url);
    if (!page) return error(argument_error(call.command, "url", page.error()));
    def.url = std::move(*page);
  }

  auto title = decode_optional_arg<std::string>(call, "title", read_string);
  if (!title) return error(title.error());
  if (*title) def.title = **title;

  auto width = decode_optional_arg<double>(call, "width", ranged(0, false));
  auto height = decode_optional_arg<double>(call, "height", ranged(0, false));
  auto min_width = decode_optional_arg<double>(call, "minWidth", ranged(0, true));
  auto min_height = decode_optional_arg<double>(call, "minHeight", ranged(0, true));
  auto x = decode_optional_arg<double>(call, "x", ranged(-kLargest, true));
  auto y = decode_optional_arg<double>(call, "y", ranged(-kLargest, true));
  // All six numbers are decoded first. The first failure is then reported in the order width,
  // height, minWidth, minHeight, x, y.
  for (const auto* value : {&width, &height, &min_width, &min_height, &x, &y}) {
    if (!*value) return error(value->error());
  }
  if (*width) def.width = **width;
  if (*height) def.height = **height;
  // These are assigned even when absent, so an absent minimum stays cleared rather than reverting
  // to the base's.
  def.min_width = *min_width;
  def.min_height = *min_height;
  // A call with only x, or only y, is refused and names the missing key.
  if (x->has_value() != y->has_value()) {
    const char* missing = x->has_value() ? "y" : "x";
    return error(argument_error(call.command, missing,
                                std::string("command ") + call.command +
                                    " places a window by x and "
                                    "y together but got only one of them"));
  }
  def.x = *x;
  def.y = *y;
  // Placing the window turns centring off. A "center" flag read below can still turn it back on,
  // because the flags are applied afterwards.
  if (*x) def.center = false;

  const std::pair<const char*, bool*> flags[] = {
      {"decorations", &def.decorations},  {"center", &def.center},
      {"resizable", &def.resizable},      {"alwaysOnTop", &def.always_on_top},
      {"skipTaskbar", &def.skip_taskbar}, {"focus", &def.focus},
      {"visible", &def.visible},
  };
  for (const auto& [key, field] : flags) {
    auto flag = decode_optional_arg<bool>(call, key, read_bool);
    if (!flag) return error(flag.error());
    // An absent or null flag leaves the base's value in place.
    if (*flag) *field = **flag;
  }
  return def;
}

}  // namespace corvane::shell
