// Answers too large to hand to a page in one main-loop turn. Making the page's string of
// tens of megabytes and handing it over holds every window for a good part of a second,
// so such an answer goes as a note of where it waits, and the bridge script asks for it
// part after part, one message (one short turn of the main loop) each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "shell/bridge/invoke.h"

namespace corvane::shell {

// Base64 characters a part; a multiple of 4, so that each part decodes on its own.
inline constexpr std::size_t kReplyPartLength = std::size_t{4} << 20;

// One page's answers waiting to be read. Each is dropped with its last part, or with this.
class ReplyParts {
 public:
  explicit ReplyParts(std::size_t part_length = kReplyPartLength);

  // The reply text of `answer`: as encode_bridge_answer gives it, but for bytes longer than
  // one part {"ok":true,"parts":ID}, the bytes kept for the page to ask for.
  std::string reply(Answer answer);

  // The reply to a page asking for the next part of answer `id`:
  // {"ok":true,"bytes":"BASE64","more":true|false}, or an error if there is no such answer.
  std::string next_part(std::uint64_t id);

  std::size_t waiting() const { return waiting_.size(); }

 private:
  struct Waiting {
    std::string base64;
    std::size_t at = 0;
  };
  std::size_t part_length_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, Waiting> waiting_;
};

}  // namespace corvane::shell
