// Decoding what the bridge script posts, and encoding the one answer it gets back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"
#include "shell/bridge/invoke.h"

namespace corvane::shell {

struct BridgeMessage {
  std::string key;
  std::string command;
  InvokeBody body;
  // {"key":...,"part":ID}: no call, but the page asking for the next part of an answer that
  // waits in parts (reply_parts.h); `command` is then empty.
  std::optional<std::uint64_t> part;
};

// Arrays and objects inside each other, the message's own object counted: anything
// deeper is refused before it is parsed, since copying or writing a value recurses once
// a level and a deep enough one would overflow the stack.
inline constexpr std::size_t kMaxBridgeMessageDepth = 512;

// Never throws: anything that is not a well-formed bridge message is an error.
Result<BridgeMessage> decode_bridge_message(std::string_view text);

// {"ok":true,"value":...}, {"ok":true,"bytes":"BASE64"} or {"ok":false,"error":"..."}, as
// the bridge script reads it (and {"ok":true,"parts":ID} from ReplyParts).
std::string encode_bridge_answer(Answer answer);

}  // namespace corvane::shell
