/*
 * Turns the policy text into a DirectiveMap that views that text, fills each nonce placeholder in
 * an HTML page with a fresh random number, and adds 'self', those nonces and the page's build-time
 * hashes to "script-src" and, unless it already allows 'unsafe-inline', to "style-src". The map is
 * then written back out as the header value. make_policy_step binds the policy text, the embedded
 * files and the nonce source into an HtmlStep. Each call of that step looks up the page's hashes
 * by key. The map's views must outlive nothing beyond the single call that builds and serializes
 * it.
 */
#include "manifest/content_policy.h"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <utility>

#include "manifest/nonce_placeholders.h"

namespace corvane::manifest {

namespace {

constexpr std::string_view kWhiteSpace = " \t\n\r\f\v";
constexpr std::string_view kSelf = "'self'";
constexpr std::string_view kUnsafeInline = "'unsafe-inline'";

// Keyword sources are compared without regard to case.
bool same_keyword(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // ASCII-only lowering, so "'UNSAFE-INLINE'" matches "'unsafe-inline'" while non-ASCII bytes
    // must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Whether the policy already lets every inline element of this kind apply.
bool allows_all_inline(const DirectiveMap& policy, std::string_view name) {
  // A missing directive counts as not allowing inline, so "style-src" is then created and
  // extended.
  const PolicyDirective* directive = policy.find(name);
  if (directive == nullptr) return false;
  return std::any_of(directive->sources.begin(), directive->sources.end(),
                     [](std::string_view s) { return same_keyword(s, kUnsafeInline); });
}

std::string_view trim(std::string_view text) {
  const auto first = text.find_first_not_of(kWhiteSpace);
  // All white space yields an empty view, which parse_policy treats as a piece or source to skip.
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(kWhiteSpace);
  return text.substr(first, last - first + 1);
}

// Replaces every occurrence of `placeholder` in `page`, left to right, each with a nonce
// of its own; the nonces come back in the order they were written. Nothing when the
// random source fails, so no page leaves with a partly filled or predictable nonce.
std::optional<std::vector<std::string>> fill_nonces(std::string& page, std::string_view placeholder,
                                                    const NonceSource& draw) {
  std::vector<std::string> made;
  auto at = page.find(placeholder);
  // With no placeholder the page is left as it is and no draw is made, so a failing random source
  // only fails pages that need a nonce.
  if (at == std::string::npos) return made;

  std::string out;
  out.reserve(page.size() + 32);
  std::size_t copied = 0;
  // The search resumes just past the placeholder in the unchanged `page`, so overlapping matches
  // are not counted twice.
  for (; at != std::string::npos; at = page.find(placeholder, at + placeholder.size())) {
    // A missing source is treated like a failed draw.
    const auto value = draw ? draw() : std::nullopt;
    if (!value) return std::nullopt;
    // Twenty characters hold the largest 64-bit value in decimal; to_chars writes no terminator,
    // so `end` marks the digits.
    char digits[20];
    const auto end = std::to_chars(digits, digits + sizeof digits, *value).ptr;
    out.append(page, copied, at - copied);
    out.append(digits, end);
    copied = at + placeholder.size();
    made.emplace_back(digits, end);
  }
  // Copies the text after the last placeholder.
  out.append(page, copied, std::string::npos);
  page = std::move(out);
  return made;
}

void extend_directive(DirectiveMap& policy, std::string_view name,
                      const std::vector<std::string>& nonces, std::span<const CspHash> hashes,
                      CspHashKind kind) {
  const auto of_kind = [kind](const CspHash& h) { return h.kind == kind; };
  const auto hash_count = std::count_if(hashes.begin(), hashes.end(), of_kind);
  // With nothing to add, the directive is not even created, so the policy keeps its given form.
  if (nonces.empty() && hash_count == 0) return;

  auto& directive = policy.find_or_add(name);
  auto& sources = directive.sources;
  sources.reserve(sources.size() + 1 + nonces.size() + static_cast<std::size_t>(hash_count));
  // A new directive no longer falls back to "default-src", so 'self' keeps the origin's own files
  // allowed; this comparison is case-sensitive, unlike same_keyword.
  if (std::find(sources.begin(), sources.end(), kSelf) == sources.end()) {
    sources.emplace_back(kSelf);
  }
  // Nonce text is built here and must live in the map's own store, while hash sources stay views
  // into `hashes`.
  for (const auto& nonce : nonces) policy.add_owned_source(directive, "'nonce-" + nonce + "'");
  for (const auto& hash : hashes) {
    if (of_kind(hash)) sources.emplace_back(hash.source);
  }
}

}  // namespace

const PolicyDirective* DirectiveMap::find(std::string_view name) const {
  for (const auto& d : directives_) {
    if (d.name == name) return &d;
  }
  return nullptr;
}

PolicyDirective* DirectiveMap::find(std::string_view name) {
  // Calls the const search; casting back is sound because `*this` is non-const here.
  return const_cast<PolicyDirective*>(std::as_const(*this).find(name));
}

PolicyDirective& DirectiveMap::find_or_add(std::string_view name) {
  if (auto* found = find(name)) return *found;
  // Appending can reallocate `directives_`, so pointers or references from earlier finds are valid
  // only until the next add.
  return directives_.emplace_back(PolicyDirective{name, {}});
}

void DirectiveMap::add_owned_source(PolicyDirective& directive, std::string source) {
  directive.sources.push_back(owned_.emplace_back(std::move(source)));
}

DirectiveMap parse_policy(std::string_view policy_text) {
  DirectiveMap policy;
  while (!policy_text.empty()) {
    const auto semicolon = policy_text.find(';');
    auto piece = trim(policy_text.substr(0, semicolon));
    policy_text = semicolon == std::string_view::npos ? std::string_view{}
                                                      : policy_text.substr(semicolon + 1);
    // Skips empty pieces, as in "a;;b" or a trailing "; ".
    if (piece.empty()) continue;

    const auto name_end = std::min(piece.find_first_of(kWhiteSpace), piece.size());
    const auto name = piece.substr(0, name_end);
    // Names are compared exactly, so "script-src 'self'; script-src *" keeps only 'self'.
    if (policy.find(name)) continue;
    auto& directive = policy.find_or_add(name);
    piece.remove_prefix(name_end);
    // Re-trimming on each pass drops the white space between sources.
    while (!(piece = trim(piece)).empty()) {
      const auto end = std::min(piece.find_first_of(kWhiteSpace), piece.size());
      directive.sources.emplace_back(piece.substr(0, end));
      piece.remove_prefix(end);
    }
  }
  return policy;
}

std::string serialize_policy(const DirectiveMap& policy) {
  std::size_t size = 0;
  for (const auto& d : policy.directives()) {
    // Two for "; " and one per source for its space; "default-src 'self'" reserves 20 for 18
    // written.
    size += d.name.size() + 2;
    for (const auto& s : d.sources) size += s.size() + 1;
  }
  std::string out;
  out.reserve(size);
  for (const auto& d : policy.directives()) {
    if (!out.empty()) out += "; ";
    out += d.name;
    for (const auto& s : d.sources) {
      out += ' ';
      out += s;
    }
  }
  return out;
}

std::optional<std::uint64_t> system_random_u64() {
  unsigned char bytes[sizeof(std::uint64_t)];
  std::size_t got = 0;
  // getrandom may return fewer bytes than asked, so it loops until all eight are filled.
  while (got < sizeof bytes) {
    const auto n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      // A call interrupted by a signal is retried.
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    got += static_cast<std::size_t>(n);
  }
  std::uint64_t value;
  // Native byte order; any order gives equally random bits.
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

std::optional<HtmlPage> policy_header_for_page(std::string_view policy_text, std::string page_text,
                                               std::span<const CspHash> hashes,
                                               const NonceSource& nonces) {
  // The map views `policy_text` and `hashes`, both alive until the header is serialized below.
  auto policy = parse_policy(policy_text);
  std::string body = std::move(page_text);

  const auto script_nonces = fill_nonces(body, kScriptNoncePlaceholder, nonces);
  if (!script_nonces) return std::nullopt;
  // Scripts are extended whatever the policy holds, unlike styles below.
  extend_directive(policy, "script-src", *script_nonces, hashes, CspHashKind::Script);

  // A nonce or a hash in "style-src" switches its 'unsafe-inline' off, and with it every
  // style element and attribute of the page's libraries that carries no nonce. Where the
  // policy asks for 'unsafe-inline' it gets it: the placeholders are still filled, so the
  // page's markup is the same either way, but the policy names no nonce.
  const auto style_nonces = fill_nonces(body, kStyleNoncePlaceholder, nonces);
  if (!style_nonces) return std::nullopt;
  if (!allows_all_inline(policy, "style-src")) {
    extend_directive(policy, "style-src", *style_nonces, hashes, CspHashKind::Style);
  }

  return HtmlPage{std::move(body), serialize_policy(policy)};
}

HtmlStep make_policy_step(std::string policy_text, EmbeddedFiles files, NonceSource nonces) {
  // The lambda owns its copy of the policy text, so views parsed from it stay valid during each
  // call.
  return [policy_text = std::move(policy_text), files, nonces = std::move(nonces)](
             std::string_view page_key, std::string page_text) -> std::optional<HtmlPage> {
    const auto hashes = files.page_hashes(page_key);
    return policy_header_for_page(policy_text, std::move(page_text), hashes, nonces);
  };
}

}  // namespace corvane::manifest
