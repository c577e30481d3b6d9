// The content-security policy of the served pages: the record's policy text, and the
// per-response header that adds the build-time script hashes and fresh nonces to it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "manifest/asset_response.h"
#include "manifest/csp_hash.h"
#include "manifest/embedded_files.h"

namespace corvane::manifest {

// Twelve directives joined by "; ". Scripts stay on our own origin (plus the hashed
// inline script); connections may go to the shell's command channel, to any secure
// server and to servers on the user's own machine; plug-in objects are refused.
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

struct PolicyDirective {
  std::string_view name;
  std::vector<std::string_view> sources;
};

// Directives keyed by name, kept in the order they first appear so that a header built
// from the same text always lists them the same way. Names and sources are views: into the
// text given to parse_policy, into the hash lists, or into the map's own store of the
// sources added with add_owned_source. They are valid while those are.
class DirectiveMap {
 public:
  DirectiveMap() = default;
  // Copies would view the owned sources of the original.
  DirectiveMap(const DirectiveMap&) = delete;
  DirectiveMap& operator=(const DirectiveMap&) = delete;
  DirectiveMap(DirectiveMap&&) = default;
  DirectiveMap& operator=(DirectiveMap&&) = default;

  const PolicyDirective* find(std::string_view name) const;
  PolicyDirective* find(std::string_view name);
  // The directive named `name`, appended empty when the map has none.
  PolicyDirective& find_or_add(std::string_view name);
  // Appends a source made at run time (a nonce); the map keeps its text.
  void add_owned_source(PolicyDirective& directive, std::string source);

  const std::vector<PolicyDirective>& directives() const { return directives_; }

 private:
  std::vector<PolicyDirective> directives_;
  std::deque<std::string> owned_;  // a deque: growing it never moves the texts viewed
};

// Splits at ";" and at white space; the map views `policy_text`. Empty pieces are skipped; a
// repeated directive name keeps its first occurrence, as a browser would.
DirectiveMap parse_policy(std::string_view policy_text);

// Each directive as its name and sources joined by single spaces, directives joined by "; ".
std::string serialize_policy(const DirectiveMap& policy);

// Draws 64 random bits, or nothing when the system cannot give them.
using NonceSource = std::function<std::optional<std::uint64_t>()>;

// The operating system's random source (getrandom(2)).
std::optional<std::uint64_t> system_random_u64();

// The page with every nonce placeholder replaced by a fresh nonce, and the policy header
// naming those nonces and the hashes; a "style-src" that holds 'unsafe-inline' is left as
// it is, since a nonce there would switch that off. Nothing when a nonce cannot be drawn:
// a page with a guessable nonce must never be sent.
std::optional<HtmlPage> policy_header_for_page(std::string_view policy_text, std::string page_text,
                                               std::span<const CspHash> hashes,
                                               const NonceSource& nonces);

// The serving step for HTML pages: the hashes of each page come from `files`.
HtmlStep make_policy_step(std::string policy_text, EmbeddedFiles files, NonceSource nonces);

}  // namespace corvane::manifest
