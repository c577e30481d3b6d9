#include "manifest/embed_tool/script_hashes.h"

#include <sodium.h>

#include "manifest/inline_scripts.h"

namespace corvane::embed {

static_assert(crypto_hash_sha256_BYTES == std::tuple_size_v<Digest>);

Digest sha256(std::string_view bytes) {
  Digest digest;
  crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()),
                     bytes.size());
  return digest;
}

std::string hash_source(const Digest& digest) {
  char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(b64, sizeof b64, digest.data(), digest.size(), sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(b64) + "'";
}

std::string hash_source(std::string_view bytes) { return hash_source(sha256(bytes)); }

std::vector<std::string> page_script_hash_sources(std::string_view html) {
  std::vector<std::string> sources;
  for (std::string_view script : manifest::inline_script_texts(html)) {
    // The browser hashes the text after its parser has turned CR LF and lone CR into LF,
    // so a page saved with Windows line ends still matches.
    std::string text;
    text.reserve(script.size());
    for (std::size_t i = 0; i < script.size(); ++i) {
      if (script[i] != '\r') {
        text.push_back(script[i]);
      } else {
        text.push_back('\n');
        if (i + 1 < script.size() && script[i + 1] == '\n') ++i;
      }
    }
    sources.push_back(hash_source(text));
  }
  return sources;
}

}  // namespace corvane::embed
