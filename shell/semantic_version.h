// Semantic versions ("MAJOR.MINOR.PATCH[-PRE][+BUILD]") and their precedence, which decides
// whether a published release is newer than the running one.
#pragma once

#include <compare>
#include <optional>
#include <string_view>

#include "manifest/app_record.h"

namespace corvane::shell {

// nullopt when the text is no semantic version (leading zeros, empty identifiers, a
// major, minor or patch number too large for 64 bits, a leading "v" and the like).
std::optional<manifest::SemVer> parse_version(std::string_view text);

// Precedence: numbers first, a pre-release below its release, pre-release identifiers
// one by one (numeric ones as numbers, below alphanumeric ones); build metadata is
// ignored, so versions that differ only in it are equivalent.
std::strong_ordering version_order(const manifest::SemVer& a, const manifest::SemVer& b);

}  // namespace corvane::shell
