#include "shell/bridge/invoke.h"

#include <sodium.h>

#include <string_view>

namespace corvane::shell {

struct Responder::State {
  Sink sink;
  bool answered = false;
};

Responder::Responder(Sink sink) : state_(std::make_shared<State>(State{std::move(sink)})) {}

void Responder::resolve(const Json& value) const {
  if (state_->answered) return;
  state_->answered = true;
  state_->sink(Answer{true, value.dump(-1, ' ', false, Json::error_handler_t::replace)});
}

EncodedBytes encode_bytes(const Bytes& bytes) {
  // Base64 needs no escaping inside a JSON string.
  constexpr std::string_view kHead = R"({"ok":true,"bytes":")", kTail = "\"}";
  const std::size_t length =
      sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string reply(kHead.size() + length + kTail.size(), '\0');
  kHead.copy(reply.data(), kHead.size());
  sodium_bin2base64(reply.data() + kHead.size(), length, bytes.data(), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);  // ends with a NUL, overwritten below
  kTail.copy(reply.data() + kHead.size() + length - 1, kTail.size());
  reply.resize(kHead.size() + length - 1 + kTail.size());
  return EncodedBytes{std::move(reply)};
}

void Responder::resolve_bytes(EncodedBytes bytes) const {
  if (state_->answered) return;
  state_->answered = true;
  state_->sink(Answer{true, std::move(bytes.reply), true});
}

void Responder::reject(const std::string& message) const {
  if (state_->answered) return;
  state_->answered = true;
  state_->sink(Answer{false, Json(message).dump(-1, ' ', false, Json::error_handler_t::replace)});
}

bool Responder::answered() const { return state_->answered; }

}  // namespace corvane::shell
