/*
 * Parses version strings of the form MAJOR.MINOR.PATCH, with optional pre-release and build parts,
 * and orders the results. parse_semver removes the build part at the first "+" and the pre-release
 * part at the first "-" of what remains, then reads exactly three numbers. operator<=> compares
 * the core numbers first, then the pre-release identifiers one by one, and never looks at the
 * build part.
 */
#include <charconv>
#include <compare>
#include <optional>
#include <string_view>
#include <tuple>

#include "manifest/app_record.h"

namespace corvane::manifest {

namespace {

bool is_digits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A number of the core or of the pre-release part: digits, no leading zero unless "0".
std::optional<std::uint64_t> parse_number(std::string_view s) {
  // Leading zeros are refused: "0" and "7" pass, but "07" does not.
  if (!is_digits(s) || (s.size() > 1 && s[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;  // overflow
  return value;
}

// Dot-separated non-empty identifiers of [0-9A-Za-z-]; numeric pre-release identifiers
// must not have leading zeros (build identifiers may).
bool valid_identifiers(std::string_view s, bool pre_release) {
  if (s.empty()) return false;
  while (true) {
    const auto dot = s.find('.');
    const auto id = s.substr(0, dot);
    if (id.empty()) return false;
    for (char c : id) {
      const bool ok =
          (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
      if (!ok) return false;
    }
    // Build identifiers skip this check, so "+007" is accepted while "-007" is not.
    if (pre_release && is_digits(id) && id.size() > 1 && id[0] == '0') return false;
    if (dot == std::string_view::npos) return true;
    s.remove_prefix(dot + 1);
  }
}

std::strong_ordering compare_identifier(std::string_view a, std::string_view b) {
  // Numeric identifiers rank below alphanumeric ones, so "1" < "alpha"; two numbers of equal
  // length compare as text, which gives the same result as their numeric order.
  const bool a_num = is_digits(a), b_num = is_digits(b);
  if (a_num && b_num) {
    // Without leading zeros, the longer number is the larger one.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_num != b_num) return a_num ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v{};
  if (const auto plus = text.find('+'); plus != std::string_view::npos) {
    const auto build = text.substr(plus + 1);
    if (!valid_identifiers(build, false)) return std::nullopt;
    v.build = std::string(build);
    text = text.substr(0, plus);
  }
  // The dash is searched for only after the build part has been cut off, so a "-" inside the build
  // stays there; later dashes remain inside the pre-release, so "1.0.0-rc-1" gives the pre-release
  // "rc-1".
  if (const auto dash = text.find('-'); dash != std::string_view::npos) {
    const auto pre = text.substr(dash + 1);
    if (!valid_identifiers(pre, true)) return std::nullopt;
    v.pre = std::string(pre);
    text = text.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const auto dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos)) return std::nullopt;
    const auto number = parse_number(text.substr(0, dot));
    if (!number) return std::nullopt;
    *parts[i] = *number;
    text = i < 2 ? text.substr(dot + 1) : std::string_view{};
  }
  return v;
}

// Versions that differ only in their build part compare as equivalent, which is why the result is
// a weak ordering.
std::weak_ordering operator<=>(const SemVer& a, const SemVer& b) {
  if (auto c = std::tie(a.major, a.minor, a.patch) <=> std::tie(b.major, b.minor, b.patch);
      c != 0) {
    return c;
  }
  // A release ranks above every pre-release of the same core version.
  if (a.pre.empty() != b.pre.empty()) {
    return a.pre.empty() ? std::weak_ordering::greater : std::weak_ordering::less;
  }
  if (a.pre.empty()) return std::weak_ordering::equivalent;
  std::string_view x = a.pre, y = b.pre;
  while (true) {
    const auto xd = x.find('.'), yd = y.find('.');
    if (auto c = compare_identifier(x.substr(0, xd), y.substr(0, yd)); c != 0) return c;
    const bool x_more = xd != std::string_view::npos, y_more = yd != std::string_view::npos;
    // Example: comparing "alpha" with "alpha.1", the first identifiers are equal and only y has
    // more, so false <=> true makes a the lesser.
    if (!x_more || !y_more) return x_more <=> y_more;  // more identifiers rank higher
    x.remove_prefix(xd + 1);
    y.remove_prefix(yd + 1);
  }
}

}  // namespace corvane::manifest
