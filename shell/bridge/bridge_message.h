// Decoding what the bridge script posts, and encoding the one answer it gets back.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.h"
#include "shell/bridge/invoke.h"

namespace corvane::shell {

struct BridgeMessage {
  std::string key;
  std::string command;
  InvokeBody body;
};

// Never throws: anything that is not a well-formed bridge message is an error.
Result<BridgeMessage> decode_bridge_message(std::string_view text);

// {"ok":true,"value":...}, {"ok":true,"bytes":"BASE64"} or {"ok":false,"error":"..."}, as
// the bridge script reads it.
std::string encode_bridge_answer(Answer answer);

}  // namespace corvane::shell
