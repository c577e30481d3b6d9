/*
 * Delivers a call's single answer through a sink shared by every copy of a Responder. Each answer
 * path checks and sets one shared answered flag before calling the sink, so only the first reaches
 * it.
 */
#include "shell/bridge/invoke.h"

#include <sodium.h>

namespace corvane::shell {

struct Responder::State {
  Sink sink;
  bool answered = false;
};

Responder::Responder(Sink sink) : state_(std::make_shared<State>(State{std::move(sink)})) {}

void Responder::resolve(const Json& value) const {
  if (state_->answered) return;
  state_->answered = true;
  // Invalid UTF-8 in strings is replaced rather than thrown on.
  state_->sink(Answer{true, value.dump(-1, ' ', false, Json::error_handler_t::replace)});
}

EncodedBytes encode_bytes(const Bytes& bytes) {
  std::string base64(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(base64.data(), base64.size(), bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  base64.pop_back();  // the NUL sodium ends it with
  return EncodedBytes{std::move(base64)};
}

void Responder::resolve_bytes(EncodedBytes bytes) const {
  if (state_->answered) return;
  state_->answered = true;
  // The third field marks the text as base64 bytes, not JSON.
  state_->sink(Answer{true, std::move(bytes.base64), true});
}

void Responder::reject(const std::string& message) const {
  if (state_->answered) return;
  state_->answered = true;
  state_->sink(Answer{false, Json(message).dump(-1, ' ', false, Json::error_handler_t::replace)});
}

bool Responder::answered() const { return state_->answered; }

}  // namespace corvane::shell
