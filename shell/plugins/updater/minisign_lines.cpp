/*
 * Splits text at each "\n", strips one "\r" from each line's end and drops trailing empty lines;
 * the views point into the caller's text, which must outlive them.
 */
#include "shell/plugins/updater/minisign_lines.h"

namespace corvane::shell {

std::vector<std::string_view> minisign_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace corvane::shell
