// The content-security policy of every page, as the record holds it. The per-page header
// adds the script hashes and the style nonce to it.
#pragma once

#include <string_view>

namespace corvane::manifest {

// Twelve directives joined by "; ".
inline constexpr std::string_view kPolicyText =
    "default-src 'self'; "
    "script-src 'self'; "
    "style-src 'self' 'unsafe-inline'; "
    "img-src 'self' asset: data: blob: https: http://localhost:* http://127.0.0.1:*; "
    "font-src 'self' data: https:; "
    "media-src 'self' blob: https:; "
    "connect-src 'self' ipc: http://ipc.localhost https: wss: http://localhost:* "
    "http://127.0.0.1:* ws://localhost:* ws://127.0.0.1:*; "
    "worker-src 'self' blob:; "
    "frame-src 'self' blob:; "
    "object-src 'none'; "
    "base-uri 'self'; "
    "form-action 'self'";

}  // namespace corvane::manifest
