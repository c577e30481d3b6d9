#include "shell/bridge/invoke.h"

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

void Responder::reject(const std::string& message) const {
  if (state_->answered) return;
  state_->answered = true;
  state_->sink(Answer{false, Json(message).dump(-1, ' ', false, Json::error_handler_t::replace)});
}

bool Responder::answered() const { return state_->answered; }

}  // namespace corvane::shell
