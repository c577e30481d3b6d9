/*
 * Scans an HTML page with a simplified tokenizer and collects the text of its inline scripts.
 * inline_script_texts walks from one "<" to the next, skipping comments, bogus markup and end
 * tags. read_start_tag reads a start tag's name and notes any src attribute while stepping over
 * quoted values. script_text_end finds a script's closing tag through the escaped states, and
 * raw_text_end skips the content of raw-text elements. Every result is a view into the input, so
 * the page must outlive the returned vector.
 */
#include "manifest/inline_scripts.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace corvane::manifest {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// This folds ASCII only, without regard to locale, so bytes outside A-Z pass through unchanged.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

// `word` must already be lower case, because only the text side is folded.
bool starts_with_ci(std::string_view text, std::size_t pos, std::string_view word) {
  if (text.size() - pos < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i)
    if (lower(text[pos + i]) != word[i]) return false;
  return true;
}

// "<name" or "</name" at `pos` followed by what ends a tag name.
bool tag_at(std::string_view text, std::size_t pos, std::string_view prefix,
            std::string_view name) {
  if (!text.substr(pos).starts_with(prefix)) return false;
  const std::size_t end = pos + prefix.size() + name.size();
  // A name that runs to the very end of the text is not taken as a tag, since no character follows
  // to end it.
  if (!starts_with_ci(text, pos + prefix.size(), name) || end >= text.size()) return false;
  return is_space(text[end]) || text[end] == '/' || text[end] == '>';
}

std::size_t after_gt(std::string_view text, std::size_t pos) {
  const std::size_t gt = text.find('>', pos);
  return gt == npos ? text.size() : gt + 1;
}

// Where a comment that opens at `pos` ("<!--") ends; "<!-->" and "<!--->" close at once.
std::size_t comment_end(std::string_view text, std::size_t pos) {
  const std::size_t body = pos + 4;
  if (text.substr(body).starts_with(">")) return body + 1;
  if (text.substr(body).starts_with("->")) return body + 2;
  // Both "-->" and "--!>" close the comment; with neither, the comment runs to the end of the page
  // and hides everything after it.
  for (std::size_t i = body; i < text.size(); ++i) {
    if (text.substr(i).starts_with("-->")) return i + 3;
    if (text.substr(i).starts_with("--!>")) return i + 4;
  }
  return text.size();
}

struct StartTag {
  std::string name;  // lower case
  bool has_src = false;
  std::size_t end = 0;  // just past the closing ">"
};

// Example: for `<script type="x>y" src=a.js>` the quoted value is skipped whole, so its ">" does
// not end the tag; the name is "script", has_src is true, and end lies just past the last ">".
StartTag read_start_tag(std::string_view text, std::size_t pos) {
  StartTag tag;
  std::size_t i = pos + 1;
  while (i < text.size() && !is_space(text[i]) && text[i] != '/' && text[i] != '>')
    tag.name.push_back(lower(text[i++]));
  while (i < text.size()) {
    while (i < text.size() && (is_space(text[i]) || text[i] == '/')) ++i;
    if (i >= text.size()) break;
    if (text[i] == '>') {
      tag.end = i + 1;
      return tag;
    }
    std::string attr;
    // A name may begin with "="; after that the name ends at "=".
    do {
      attr.push_back(lower(text[i++]));
    } while (i < text.size() && !is_space(text[i]) && text[i] != '/' && text[i] != '>' &&
             text[i] != '=');
    // Any attribute named src, in any case and with any value or none, marks the script as
    // external.
    if (attr == "src") tag.has_src = true;
    while (i < text.size() && is_space(text[i])) ++i;
    if (i < text.size() && text[i] == '=') {
      ++i;
      while (i < text.size() && is_space(text[i])) ++i;
      if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
        const std::size_t close = text.find(text[i], i + 1);
        i = close == npos ? text.size() : close + 1;
      } else {
        while (i < text.size() && !is_space(text[i]) && text[i] != '>') ++i;
      }
    }
  }
  // A tag left open at the end of the page consumes the rest of the page.
  tag.end = text.size();
  return tag;
}

// The end of a script's text: the "</script" that closes it, following the tokenizer's
// escaped and double-escaped states so that "<!-- <script></script> -->" inside a script
// does not end it. Nothing when the page ends first.
std::optional<std::size_t> script_text_end(std::string_view text, std::size_t pos) {
  enum class State { Data, Escaped, DoubleEscaped } state = State::Data;
  int dashes = 0;
  for (std::size_t i = pos; i < text.size(); ++i) {
    const char c = text[i];
    // Dashes are counted only inside an escaped state, and any other character resets the count,
    // so a ">" closes the comment only when at least two dashes come directly before it.
    if (state != State::Data && c == '-') {
      ++dashes;
      continue;
    }
    const bool closes_comment = state != State::Data && c == '>' && dashes >= 2;
    dashes = 0;
    if (closes_comment) {
      state = State::Data;
      continue;
    }
    if (c != '<') continue;
    switch (state) {
      case State::Data:
        if (tag_at(text, i, "</", "script")) return i;
        if (text.substr(i).starts_with("<!--")) {
          state = State::Escaped;
          i += 1;  // the two dashes count towards a closing "-->"
        }
        break;
      case State::Escaped:
        if (tag_at(text, i, "</", "script")) return i;
        // Inside an escaped section, a "<script" opens a double-escaped part whose "</script" only
        // returns to Escaped instead of ending the script.
        if (tag_at(text, i, "<", "script")) state = State::DoubleEscaped;
        break;
      case State::DoubleEscaped:
        if (tag_at(text, i, "</", "script")) state = State::Escaped;
        break;
    }
  }
  return std::nullopt;
}

// Elements whose content is text up to their own end tag; a "<script" inside is no script.
constexpr std::array<std::string_view, 8> kRawTextElements = {
    "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "noscript"};

// Returns the position after the ">" of the element's end tag, or the end of the page when the tag
// never closes; everything before that point is treated as text.
std::size_t raw_text_end(std::string_view text, std::size_t pos, std::string_view name) {
  for (std::size_t i = text.find('<', pos); i != npos; i = text.find('<', i + 1))
    if (tag_at(text, i, "</", name)) return after_gt(text, i);
  return text.size();
}

}  // namespace

std::vector<std::string_view> inline_script_texts(std::string_view html) {
  std::vector<std::string_view> scripts;
  std::size_t pos = 0;
  // Example: for "<p><script>x</script>", the p tag ends at 3 and the script tag at 11;
  // script_text_end finds "</script" at 12, "x" is collected, and scanning resumes after the final
  // ">".
  while ((pos = html.find('<', pos)) != npos) {
    if (html.substr(pos).starts_with("<!--")) {
      pos = comment_end(html, pos);
    } else if (html.substr(pos).starts_with("<!") || html.substr(pos).starts_with("<?") ||
               html.substr(pos).starts_with("</")) {
      // Declarations, processing instructions and end tags are skipped up to the next ">", like
      // bogus comments.
      pos = after_gt(html, pos + 1);
    } else if (pos + 1 < html.size() && is_alpha(html[pos + 1])) {
      const StartTag tag = read_start_tag(html, pos);
      pos = tag.end;
      if (tag.name == "script") {
        const auto end = script_text_end(html, pos);
        // An unclosed script ends the scan without its text being added.
        if (!end) break;
        if (!tag.has_src && *end > pos) scripts.push_back(html.substr(pos, *end - pos));
        pos = after_gt(html, *end);
      } else if (tag.name == "plaintext") {
        // After plaintext, the rest of the page is text, so no later script can start.
        break;
      } else {
        for (std::string_view raw : kRawTextElements)
          if (tag.name == raw) pos = raw_text_end(html, pos, raw);
      }
    } else {
      // A "<" that is not followed by a letter is plain text.
      ++pos;
    }
  }
  return scripts;
}

}  // namespace corvane::manifest
