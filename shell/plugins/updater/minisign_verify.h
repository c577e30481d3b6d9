// Verification of a downloaded update against its minisign signature. A VerifiedArchive
// can only come out of verify_archive, so whatever takes one (the installer) cannot be
// handed bytes whose signature was not checked.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "shell/plugins/updater/minisign_key.h"

namespace corvane::shell {

class VerifiedArchive;

// `signature_file` is the text of the .minisig file: an untrusted comment, the signature
// line ("Ed": over the file itself, "ED": over its BLAKE2b-512 hash), the trusted comment
// and the global signature over the signature and the trusted comment. Both signatures
// must verify with `key`.
Result<VerifiedArchive> verify_archive(std::vector<std::uint8_t> data,
                                       std::string_view signature_file,
                                       const MinisignPublicKey& key);

class VerifiedArchive {
 public:
  VerifiedArchive(VerifiedArchive&&) = default;
  VerifiedArchive& operator=(VerifiedArchive&&) = default;

  std::span<const std::uint8_t> bytes() const { return bytes_; }
  // The signed comment, without its "trusted comment: " prefix.
  const std::string& trusted_comment() const { return trusted_comment_; }

 private:
  VerifiedArchive(std::vector<std::uint8_t> bytes, std::string trusted_comment)
      : bytes_(std::move(bytes)), trusted_comment_(std::move(trusted_comment)) {}
  friend Result<VerifiedArchive> verify_archive(std::vector<std::uint8_t>, std::string_view,
                                                const MinisignPublicKey&);

  std::vector<std::uint8_t> bytes_;
  std::string trusted_comment_;
};

}  // namespace corvane::shell
