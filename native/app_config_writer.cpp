// The settings file's written form. It is fixed byte for byte (indent, escapes, no final
// line feed), which no JSON library's pretty printer promises, so it is written here.
#include "native/app_config.h"
#include "native/app_config_fields.h"

namespace corvane::native {

namespace {

// Only the quotation mark, the reverse solidus and the controls below U+0020 are escaped;
// everything else, DEL and all non-ASCII text included, is copied as it is.
void append_string(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        if (byte < 0x20) {
          out += "\\u00";
          out += kHex[byte >> 4];
          out += kHex[byte & 0xf];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace

void write_app_config_pretty(const AppConfig& config, std::string& buffer) {
  buffer += "{\n";
  for (std::size_t i = 0; i < detail::kFieldSlots.size(); ++i) {
    const detail::FieldSlot& slot = detail::kFieldSlots[i];
    buffer += "  \"";
    buffer += slot.key;
    buffer += "\": ";
    if (slot.text != nullptr) {
      append_string(buffer, config.*slot.text);
    } else {
      buffer += config.*slot.flag ? "true" : "false";
    }
    if (i + 1 < detail::kFieldSlots.size()) buffer += ',';
    buffer += '\n';
  }
  buffer += '}';
}

}  // namespace corvane::native
