/*
 * Checks ReplyParts, which sends an answer unchanged when it fits one part and otherwise stores
 * its base64 bytes under an id. In that case reply() returns only a note with "ok" and "parts".
 * Each next_part(id) call then gives the next piece as "bytes", with "more" telling whether pieces
 * remain. Once the last piece is read the answer is dropped, which waiting() shows, and asking for
 * it again fails. The helpers build answers through a real Responder and read them back the way
 * the bridge script does.
 */
#include "shell/bridge/reply_parts.h"

#include <gtest/gtest.h>

#include <string>

#include "shell/bridge/base64.h"
#include "shell/bridge/bridge_message.h"

namespace corvane::shell {
namespace {

// Runs a Responder whose callback keeps what it was given, so the test sees exactly the answer
// resolve_bytes would send.
Answer bytes_answer(const Bytes& bytes) {
  Answer sent{false, ""};
  Responder([&](Answer a) { sent = std::move(a); }).resolve_bytes(encode_bytes(bytes));
  return sent;
}

// Deterministic bytes: the i / 251 term adds 1 after every 251 bytes, e.g. i = 251 gives 1757 + 1
// = 1758, stored as 222. Because of it the data does not simply repeat every 256 bytes.
Bytes pattern(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  return bytes;
}

// Reads answer `id` to its end as the bridge script does, each part decoded on its own.
Bytes read_parts(ReplyParts& parts, std::uint64_t id, std::size_t part_length) {
  Bytes read;
  for (;;) {
    Json reply = Json::parse(parts.next_part(id));
    EXPECT_TRUE(reply["ok"].get<bool>()) << reply.dump();
    const auto& base64 = reply["bytes"].get_ref<const std::string&>();
    // No part may be longer than the rounded part length.
    EXPECT_LE(base64.size(), part_length);
    // Decoding each part alone proves that every part ends on a whole base64 group.
    auto bytes = base64_decode(base64);
    EXPECT_TRUE(bytes) << "a part that is no base64 of its own";
    // Stops on a bad part rather than looping forever.
    if (!bytes) return read;
    read.insert(read.end(), bytes->begin(), bytes->end());
    if (!reply["more"].get<bool>()) return read;
  }
}

// A stored answer is announced by a note with exactly two keys, "ok" and "parts"; the test returns
// the id under "parts".
std::uint64_t parts_id(const std::string& reply) {
  Json note = Json::parse(reply);
  EXPECT_EQ(note.size(), 2u) << reply;
  EXPECT_TRUE(note["ok"].get<bool>());
  return note["parts"].get<std::uint64_t>();
}

// A JSON value or an error longer than 16 characters still goes whole, because only bytes are
// split. Twelve bytes give exactly 16 base64 characters, which still fit.
TEST(ReplyParts, AnswersThatFitOnePartGoAsTheyAre) {
  ReplyParts parts(16);
  const Answer answers[] = {
      Answer{true, R"({"a":"a long value, longer than one part"})"},
      Answer{false, R"("a long error, longer than one part")"},
      bytes_answer(pattern(12)),  // 16 characters of base64
  };
  for (const Answer& answer : answers) {
    EXPECT_EQ(parts.reply(answer), encode_bridge_answer(answer));
  }
  EXPECT_EQ(parts.waiting(), 0u);
}

// A part length of 18 is read as 16. So 13 bytes (20 characters) make 2 parts, 24 bytes (32) make
// 2, 25 bytes (36) make 3, and 1000 bytes (1336) make 84.
TEST(ReplyParts, LongerBytesAreReadBackPartByPartAndThenDropped) {
  // A part length that is no multiple of 4 is rounded down, so that each part decodes.
  for (std::size_t size : {13, 24, 25, 1000}) {
    SCOPED_TRACE(size);
    ReplyParts parts(18);
    const std::uint64_t id = parts_id(parts.reply(bytes_answer(pattern(size))));
    EXPECT_EQ(read_parts(parts, id, 16), pattern(size));
    EXPECT_EQ(parts.waiting(), 0u);
    // After its last part, the id is unknown and next_part answers with "ok" false.
    EXPECT_FALSE(Json::parse(parts.next_part(id))["ok"].get<bool>());
  }
}

// Two answers wait side by side under different ids and are read back in reverse order, which
// shows that they do not share a position.
TEST(ReplyParts, AnswersWaitApartAndUnknownOnesAreRefused) {
  ReplyParts parts(8);
  const std::uint64_t first = parts_id(parts.reply(bytes_answer(pattern(40))));
  const std::uint64_t second = parts_id(parts.reply(bytes_answer(pattern(50))));
  EXPECT_NE(first, second);
  // Expects second + 1 to name no waiting answer; the error comes back as a string.
  Json unknown = Json::parse(parts.next_part(second + 1));
  EXPECT_FALSE(unknown["ok"].get<bool>());
  EXPECT_TRUE(unknown["error"].is_string());
  EXPECT_EQ(read_parts(parts, second, 8), pattern(50));
  EXPECT_EQ(read_parts(parts, first, 8), pattern(40));
  EXPECT_EQ(parts.waiting(), 0u);
}

}  // namespace
}  // namespace corvane::shell
