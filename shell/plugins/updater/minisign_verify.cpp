/*
 * Checks a downloaded update against a minisign signature file and wraps the bytes in a
 * VerifiedArchive only when both signatures verify with the given key. The checks run in order:
 * the shape of the four lines, the algorithm and key ID, the signature over the file, then the
 * global signature over that signature and the trusted comment. Each failure returns its own error
 * text.
 */
#include "shell/plugins/updater/minisign_verify.h"

#include <sodium.h>

#include <algorithm>
#include <array>

#include "shell/bridge/base64.h"
#include "shell/plugins/updater/minisign_lines.h"

namespace corvane::shell {

namespace {

constexpr std::size_t kSignatureBytes = crypto_sign_BYTES;  // 64

Error malformed(std::string_view why) {
  return error("the update's signature is malformed: " + std::string(why));
}

}  // namespace

Result<VerifiedArchive> verify_archive(std::vector<std::uint8_t> data,
                                       std::string_view signature_file,
                                       const MinisignPublicKey& key) {
  // A file of only whitespace, or an empty one, gets its own message rather than "expected four
  // lines".
  if (signature_file.find_first_not_of(" \t\r\n") == std::string_view::npos) {
    return error("the update has no signature");
  }
  // sodium_init returns 0, or 1 when already initialised, and a negative value only on failure, so
  // calling it on every verification is harmless.
  if (sodium_init() < 0) return error("the signature library could not be initialised");

  auto lines = minisign_lines(signature_file);
  if (lines.size() != 4) return malformed("expected four lines");
  if (!lines[0].starts_with(kUntrustedCommentPrefix)) {
    return malformed("the first line is not an untrusted comment");
  }
  if (!lines[2].starts_with(kTrustedCommentPrefix)) {
    return malformed("the third line is not a trusted comment");
  }
  auto signature = base64_decode(lines[1]);
  // 74 = 2 algorithm bytes + 8 key-ID bytes + 64 signature bytes; the offsets 2 and 10 used below
  // rely on it.
  if (!signature || signature->size() != 2 + 8 + kSignatureBytes) {
    return malformed("the signature line is not a base64 signature of 74 bytes");
  }
  auto global = base64_decode(lines[3]);
  if (!global || global->size() != kSignatureBytes) {
    return malformed("the last line is not a base64 signature of 64 bytes");
  }

  const char algorithm[2] = {static_cast<char>((*signature)[0]),
                             static_cast<char>((*signature)[1])};
  const bool prehashed = algorithm[0] == 'E' && algorithm[1] == 'D';
  const bool legacy = algorithm[0] == 'E' && algorithm[1] == 'd';
  if (!prehashed && !legacy) return malformed("unknown signature algorithm");

  MinisignKeyId signer{};
  std::copy_n(signature->begin() + 2, signer.size(), signer.begin());
  // The key ID is compared before any cryptography, so a file signed by another key fails with a
  // message naming both IDs rather than a bare mismatch.
  if (signer != key.key_id) {
    return error("the update is signed with another key (key ID " + key_id_text(signer) +
                 ", expected " + key_id_text(key.key_id) + ")");
  }
  const std::uint8_t* sig = signature->data() + 10;

  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> hash{};  // BLAKE2b-512
  std::span<const std::uint8_t> message = data;
  if (prehashed) {
    // With no key, crypto_generichash is plain BLAKE2b; hash.size() is
    // crypto_generichash_BYTES_MAX, which is 64 bytes.
    crypto_generichash(hash.data(), hash.size(), data.data(), data.size(), nullptr, 0);
    message = hash;
  }
  if (crypto_sign_verify_detached(sig, message.data(), message.size(), key.key.data()) != 0) {
    return error("the update's signature does not match the downloaded file");
  }

  // The trusted comment is bound to this signature by the global signature.
  std::string_view comment = lines[2].substr(kTrustedCommentPrefix.size());
  // The global signature covers the 64 raw signature bytes followed by the comment without its
  // prefix, so a change to either makes it fail.
  std::vector<std::uint8_t> signed_comment(sig, sig + kSignatureBytes);
  signed_comment.insert(signed_comment.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(global->data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0) {
    return error("the trusted comment of the update's signature has been tampered with");
  }
  // data is moved into the result only after both checks pass; on any earlier return, the vector
  // taken by value is destroyed here.
  return VerifiedArchive(std::move(data), std::string(comment));
}

}  // namespace corvane::shell
