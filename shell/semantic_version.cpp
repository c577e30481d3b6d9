/*
 * Parses text into manifest::SemVer and orders versions by semantic-version precedence. Parsing
 * peels off the build part after the first '+', then the pre-release after the first '-' of what
 * remains, then requires exactly three core numbers.
 */
#include "shell/semantic_version.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <vector>

namespace corvane::shell {

namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
  });
}

// Rejects leading zeros ("07"), non-digits and values beyond 64 bits, which from_chars reports as
// an error; "0" alone gives 0.
std::optional<std::uint64_t> number(std::string_view s) {
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return value;
}

// Always returns at least one piece and keeps empty ones: "1..2" gives "1", "", "2", and "" gives
// one empty piece, which is_identifier then refuses.
std::vector<std::string_view> split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    auto at = s.find(separator);
    parts.push_back(s.substr(0, at));
    if (at == std::string_view::npos) return parts;
    s.remove_prefix(at + 1);
  }
}

}  // namespace

std::optional<manifest::SemVer> parse_version(std::string_view text) {
  manifest::SemVer version{};
  // '+' is handled first because build metadata may contain '-': in "1.0.0+build-5" the build is
  // "build-5", and "1.0.0" is left with no dash.
  if (auto plus = text.find('+'); plus != std::string_view::npos) {
    std::string_view build = text.substr(plus + 1);
    for (auto id : split(build, '.')) {
      if (!is_identifier(id)) return std::nullopt;
    }
    version.build = std::string(build);
    text = text.substr(0, plus);
  }
  // Only the first '-' separates, so "1.0.0-rc-1" has the pre-release "rc-1".
  if (auto dash = text.find('-'); dash != std::string_view::npos) {
    std::string_view pre = text.substr(dash + 1);
    for (auto id : split(pre, '.')) {
      if (!is_identifier(id)) return std::nullopt;
      // Leading zeros are refused in numeric pre-release identifiers but allowed in build
      // identifiers, which the check above does not test for them.
      if (is_digits(id) && id.size() > 1 && id[0] == '0') return std::nullopt;
    }
    version.pre = std::string(pre);
    text = text.substr(0, dash);
  }
  auto core = split(text, '.');
  if (core.size() != 3) return std::nullopt;
  auto major = number(core[0]), minor = number(core[1]), patch = number(core[2]);
  if (!major || !minor || !patch) return std::nullopt;
  version.major = *major;
  version.minor = *minor;
  version.patch = *patch;
  return version;
}

std::strong_ordering version_order(const manifest::SemVer& a, const manifest::SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // When either side has no pre-release, comparing the emptiness flags ranks a release above its
  // pre-releases (1.0.0 above 1.0.0-rc.1); two releases compare equal.
  if (a.pre.empty() || b.pre.empty()) return a.pre.empty() <=> b.pre.empty();
  auto left = split(a.pre, '.'), right = split(b.pre, '.');
  for (std::size_t i = 0; i < left.size() && i < right.size(); ++i) {
    const bool left_numeric = is_digits(left[i]), right_numeric = is_digits(right[i]);
    if (left_numeric && right_numeric) {
      // Numeric identifiers of a parsed version have no leading zeros, so the longer is
      // the larger; this also holds for numbers beyond 64 bits.
      if (auto c = left[i].size() <=> right[i].size(); c != 0) return c;
    } else if (left_numeric != right_numeric) {
      // A numeric identifier ranks below an alphanumeric one: "1" < "alpha".
      return left_numeric ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    // For numeric identifiers of equal length, character order is numeric order; alphanumeric
    // identifiers compare in ASCII order.
    if (auto c = left[i].compare(right[i]); c != 0) {
      return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    }
  }
  // When all shared identifiers are equal, the longer list wins: "alpha" < "alpha.1".
  return left.size() <=> right.size();
}

}  // namespace corvane::shell
