// A page's call of a command, as the bridge hands it to the command handler.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace corvane::shell {

class App;

// Objects keep the order their keys were added in, so an answer is written in the order
// the host built it (the settings record, for one, is answered in its own field order).
using Json = nlohmann::ordered_json;
using Bytes = std::vector<std::uint8_t>;

// The arguments: a JSON object, or a raw byte payload.
using InvokeBody = std::variant<Json, Bytes>;

struct Answer {
  bool ok;
  std::string json;  // compact JSON of the value, or of the error string
  // A value of bytes (pixels, say): `json` is then their base64, made ready on a worker
  // thread, which the page's bridge turns back into the array of numbers from 0 to 255
  // that the value stands for. Millions of numbers written as JSON would hold the main
  // loop for seconds.
  bool bytes = false;
};

// A bytes answer's base64, made where the bytes are so that the main loop only hands it on.
struct EncodedBytes {
  std::string base64;
};
EncodedBytes encode_bytes(const Bytes& bytes);

// Takes exactly one answer. Copies share the one answer; the first wins and later ones
// are dropped, so no page ever sees a second answer to a call.
class Responder {
 public:
  using Sink = std::function<void(Answer)>;
  explicit Responder(Sink sink);

  void resolve(const Json& value) const;
  // The page receives what resolve(Json(bytes)) would give it.
  void resolve_bytes(EncodedBytes bytes) const;
  void reject(const std::string& message) const;
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

struct Invoke {
  std::string command;
  InvokeBody body;
  App* app = nullptr;
  std::string window_label;  // taken from the web view, never from the message
  std::string webview_label;
  std::string page_url;
  Responder responder;
};

// Gives true when it answered the call; false leaves the call to the shell.
using CommandHandler = std::function<bool(Invoke&)>;

}  // namespace corvane::shell
