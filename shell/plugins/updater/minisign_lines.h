// The line structure shared by minisign's key and signature files.
#pragma once

#include <string_view>
#include <vector>

namespace corvane::shell {

inline constexpr std::string_view kUntrustedCommentPrefix = "untrusted comment: ";
inline constexpr std::string_view kTrustedCommentPrefix = "trusted comment: ";

// The file's lines without their ends ("\n" or "\r\n"); empty lines at the end are dropped,
// since the files end with a line end and hand-edited ones may have more.
std::vector<std::string_view> minisign_lines(std::string_view text);

}  // namespace corvane::shell
