/*
 * Large bytes answers are parked under increasing ids from 1 and read back one part per next_part
 * call. Each entry is erased after its last part.
 */
#include "shell/bridge/reply_parts.h"

#include <algorithm>
#include <string_view>

#include "shell/bridge/bridge_message.h"

namespace corvane::shell {

ReplyParts::ReplyParts(std::size_t part_length)
    : part_length_(std::max<std::size_t>(4, part_length / 4 * 4)) {}

std::string ReplyParts::reply(Answer answer) {
  if (!answer.bytes || answer.json.size() <= part_length_) {
    return encode_bridge_answer(std::move(answer));
  }
  const std::uint64_t id = next_id_++;
  waiting_.emplace(id, Waiting{std::move(answer.json)});
  return R"({"ok":true,"parts":)" + std::to_string(id) + "}";
}

std::string ReplyParts::next_part(std::uint64_t id) {
  auto found = waiting_.find(id);
  if (found == waiting_.end()) {
    return R"({"ok":false,"error":"bridge message: no answer waits under that number"})";
  }
  Waiting& waiting = found->second;
  // The last part may be shorter than the others; at marks how far the page has read.
  const std::string_view part = std::string_view(waiting.base64).substr(waiting.at, part_length_);
  waiting.at += part.size();
  const bool more = waiting.at < waiting.base64.size();
  // Base64 needs no escaping inside a JSON string.
  std::string out;
  out.reserve(part.size() + 40);
  out += R"({"ok":true,"bytes":")";
  out += part;
  out += more ? R"(","more":true})" : R"(","more":false})";
  // After this, asking for the same id gets the error reply.
  if (!more) waiting_.erase(found);
  return out;
}

}  // namespace corvane::shell
