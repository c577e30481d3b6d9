/*
 * A cheap scan checks the nesting depth, then the text is parsed without exceptions and shaped
 * into a BridgeMessage. A key is always required. A part request needs only an unsigned number. A
 * call needs a string command, with either a base64 byte payload or JSON arguments. Answers are
 * assembled by splicing text that is already encoded, not by building JSON values.
 */
#include "shell/bridge/bridge_message.h"

#include <sodium.h>

namespace corvane::shell {

namespace {

Result<Bytes> decode_base64(const std::string& text) {
  // The same bound as base64_decode: three bytes per four characters, plus slack.
  Bytes bytes(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  if (sodium_base642bin(bytes.data(), bytes.size(), text.data(), text.size(), nullptr, &length,
                        nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return error("bridge message: the byte payload is not base64");
  }
  bytes.resize(length);
  return bytes;
}

// Whether brackets outside strings nest deeper than `limit`. Text that is no JSON may be
// miscounted; the parser refuses it then.
bool nested_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      // A backslash skips the next character, so an escaped quote does not end the string.
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // With a limit of 512, the 513th unclosed opening bracket returns true at once.
      if (++depth > limit) return true;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return false;
}

}  // namespace

Result<BridgeMessage> decode_bridge_message(std::string_view text) {
  if (nested_deeper_than(text, kMaxBridgeMessageDepth)) {
    return error("bridge message: nested deeper than " + std::to_string(kMaxBridgeMessageDepth) +
                 " levels of arrays and objects");
  }
  Json message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) return error("bridge message: not JSON");
  if (!message.is_object()) return error("bridge message: not an object");

  auto key = message.find("key");
  auto command = message.find("cmd");
  if (key == message.end() || !key->is_string()) return error("bridge message: no key");
  // A part request is recognised before the command check, so it needs no cmd, and its other
  // fields are ignored.
  if (auto part = message.find("part"); part != message.end()) {
    if (!part->is_number_unsigned()) return error("bridge message: the part is not a number");
    return BridgeMessage{key->get<std::string>(), "", Json::object(), part->get<std::uint64_t>()};
  }
  if (command == message.end() || !command->is_string()) {
    return error("bridge message: the command name is not a string");
  }

  BridgeMessage decoded{key->get<std::string>(), command->get<std::string>(), Json::object(),
                        std::nullopt};
  auto bytes = message.find("bytes");
  auto args = message.find("args");
  // When both bytes and args are present, bytes wins; with neither, the body stays an empty
  // object.
  if (bytes != message.end()) {
    if (!bytes->is_string()) return error("bridge message: the byte payload is not a string");
    auto payload = decode_base64(bytes->get_ref<const std::string&>());
    if (!payload) return error(payload.error());
    decoded.body = std::move(*payload);
  } else if (args != message.end()) {
    decoded.body = std::move(*args);
  }
  return decoded;
}

std::string encode_bridge_answer(Answer answer) {
  // With bytes set, answer.json holds base64 text rather than JSON, and ok is not consulted.
  if (answer.bytes) {
    // Base64 needs no escaping inside a JSON string.
    std::string out = R"({"ok":true,"bytes":")";
    out += answer.json;
    out += "\"}";
    return out;
  }
  // answer.json is already compact JSON text; splice it rather than parse it again.
  std::string out = answer.ok ? R"({"ok":true,"value":)" : R"({"ok":false,"error":)";
  out += answer.json;
  out += '}';
  return out;
}

}  // namespace corvane::shell
