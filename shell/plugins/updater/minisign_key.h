// A minisign public key: the key file's text ("untrusted comment: ..." and the base64 line
// of the algorithm "Ed", the 8-byte key ID and the 32-byte Ed25519 key).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace corvane::shell {

using MinisignKeyId = std::array<std::uint8_t, 8>;

struct MinisignPublicKey {
  MinisignKeyId key_id;
  std::array<std::uint8_t, 32> key;
};

// The key ID as minisign prints it ("51EAF5D1D2D2E92D"): the bytes in reverse order.
std::string key_id_text(const MinisignKeyId& id);

// Parses the text of a public-key file; a CR before a line end is tolerated.
Result<MinisignPublicKey> parse_minisign_public_key(std::string_view file_text);

}  // namespace corvane::shell
