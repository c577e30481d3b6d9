// A content-security hash source as the build step computes it: "'sha256-" + base64 + "'".
#pragma once

#include <string_view>

namespace corvane::manifest {

enum class CspHashKind { Script, Style };

struct CspHash {
  CspHashKind kind;
  std::string_view source;
};

}  // namespace corvane::manifest
