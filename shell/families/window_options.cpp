#include "shell/families/window_options.h"

#include <algorithm>

#include "shell/bridge/family_args.h"

namespace corvane::shell {

namespace {

// X coordinates and sizes are 16-bit; anything beyond is no real window.
constexpr double kLargest = 32767;

bool scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

// The scheme of an absolute address (text before ":" made of scheme characters, starting
// with a letter), or empty for a relative one.
std::string_view scheme_of(std::string_view url) {
  if (url.empty() || !((url[0] >= 'a' && url[0] <= 'z') || (url[0] >= 'A' && url[0] <= 'Z'))) {
    return {};
  }
  const auto end = std::find_if_not(url.begin(), url.end(), scheme_char);
  if (end == url.end() || *end != ':') return {};
  return url.substr(0, static_cast<std::size_t>(end - url.begin()));
}

bool under_origin(std::string_view url, std::string_view origin) {
  if (!url.starts_with(origin)) return false;
  const std::string_view rest = url.substr(origin.size());
  return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

// A number in [low, kLargest], or (low, kLargest] when `low` itself is no size.
auto ranged(double low, bool low_allowed) {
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

Result<void> check_page_address(std::string_view url,
                                std::span<const std::string_view> own_origins) {
  if (scheme_of(url).empty() && !url.starts_with("//")) return success();
  for (std::string_view origin : own_origins) {
    if (under_origin(url, origin)) return success();
  }
  return error("the address " + std::string(url) +
               " is not a page of the application; only its own pages may be opened");
}

Result<manifest::WindowDefinition> window_from_args(const Invoke& call,
                                                    const manifest::WindowDefinition& base,
                                                    std::span<const std::string_view> own_origins) {
  manifest::WindowDefinition def = base;
  def.create = true;
  def.min_width = def.min_height = def.max_width = def.max_height = std::nullopt;
  def.x = def.y = std::nullopt;
  def.maximized = def.fullscreen = false;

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
  if (*url && !(*url)->empty()) {
    if (auto own = check_page_address(**url, own_origins); !own) {
      return error(argument_error(call.command, "url", own.error()));
    }
    def.url = **url;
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
  for (const auto* value : {&width, &height, &min_width, &min_height, &x, &y}) {
    if (!*value) return error(value->error());
  }
  if (*width) def.width = **width;
  if (*height) def.height = **height;
  def.min_width = *min_width;
  def.min_height = *min_height;
  if (x->has_value() != y->has_value()) {
    const char* missing = x->has_value() ? "y" : "x";
    return error(argument_error(call.command, missing,
                                std::string("command ") + call.command +
                                    " places a window by x and "
                                    "y together but got only one of them"));
  }
  def.x = *x;
  def.y = *y;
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
    if (*flag) *field = **flag;
  }
  return def;
}

}  // namespace corvane::shell
