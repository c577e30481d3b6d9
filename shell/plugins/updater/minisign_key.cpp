/*
 * Turns a minisign public-key file into its key ID and Ed25519 key, and prints a key ID back as
 * text. The parser splits the text with minisign_lines, checks that the first line is an untrusted
 * comment, base64-decodes the second line and slices the 42 bytes at fixed offsets.
 */
#include "shell/plugins/updater/minisign_key.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "shell/bridge/base64.h"
#include "shell/plugins/updater/minisign_lines.h"

namespace corvane::shell {

std::string key_id_text(const MinisignKeyId& id) {
  std::string text;
  // Walking from rbegin prints the last byte first: the bytes 01 02 03 04 05 06 07 08 give
  // "0807060504030201".
  for (auto it = id.rbegin(); it != id.rend(); ++it) {
    char hex[3];
    // %02X keeps leading zeros, so 0x0A prints as "0A" and the text is always 16 characters.
    std::snprintf(hex, sizeof hex, "%02X", *it);
    text += hex;
  }
  return text;
}

Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text) {
  auto lines = minisign_lines(file_text);
  if (lines.size() != 2) {
    return error("the update public key is malformed: expected a comment line and a key line");
  }
  if (!lines[0].starts_with(kUntrustedCommentPrefix)) {
    return error("the update public key is malformed: the first line is not an untrusted comment");
  }
  auto bytes = base64_decode(lines[1]);
  if (!bytes) return error("the update public key is malformed: the key line is not base64");
  // The layout is two algorithm bytes, eight key-ID bytes and 32 key bytes; the offsets 2 and 10
  // below rely on this exact length.
  if (bytes->size() != 2 + 8 + 32) {
    return error("the update public key is malformed: the key has " +
                 std::to_string(bytes->size()) + " bytes instead of 42");
  }
  if ((*bytes)[0] != 'E' || (*bytes)[1] != 'd') {
    return error("the update public key is malformed: its algorithm is not Ed25519");
  }
  MinisignPublicKey key{};
  std::copy_n(bytes->begin() + 2, key.key_id.size(), key.key_id.begin());
  std::copy_n(bytes->begin() + 10, key.key.size(), key.key.begin());
  return key;
}

}  // namespace corvane::shell
