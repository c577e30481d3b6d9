/*
 * Fills 16 bytes from an entropy source, in chunks that getentropy accepts, encodes them as Z85,
 * and compares keys without stopping early.
 */
#include "shell/bridge/bridge_key.h"

#include <unistd.h>

#include <array>

#include "shell/bridge/z85.h"

namespace corvane::shell {

bool system_entropy(std::span<std::uint8_t> out) {
  // getentropy gives at most 256 bytes a call.
  for (std::size_t done = 0; done < out.size();) {
    // For 600 bytes the chunks are 256, 256 and 88.
    std::size_t chunk = std::min<std::size_t>(256, out.size() - done);
    if (getentropy(out.data() + done, chunk) != 0) return false;
    done += chunk;
  }
  return true;
}

std::optional<std::string> make_bridge_key(const EntropySource& source) {
  std::array<std::uint8_t, 16> bytes{};
  if (!source(bytes)) return std::nullopt;
  return z85_encode(bytes);
}

bool keys_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // The OR of all differences stays zero only when every byte matches; the loop always runs to the
  // end.
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace corvane::shell
