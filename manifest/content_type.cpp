#include "manifest/content_type.h"

#include <array>
#include <optional>
#include <utility>

namespace corvane::manifest {
namespace {

using Bytes = std::span<const std::uint8_t>;

bool has_prefix(Bytes body, std::string_view prefix, std::size_t at = 0) {
  if (body.size() < at + prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (body[at + i] != static_cast<std::uint8_t>(prefix[i])) return false;
  return true;
}

bool is_mpeg_audio_frame(Bytes b) {
  if (b.size() < 3 || b[0] != 0xFF || (b[1] & 0xE0) != 0xE0) return false;
  const unsigned version = (b[1] >> 3) & 3, layer = (b[1] >> 1) & 3;
  const unsigned bitrate = b[2] >> 4, sample_rate = (b[2] >> 2) & 3;
  return version != 1 && layer != 0 && bitrate != 0xF && sample_rate != 3;
}

std::uint8_t upper(std::uint8_t c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }

// The HTML patterns of the web's content sniffing: after leading white space, one of these
// tags (in any case) followed by a space or ">".
bool looks_like_html(Bytes b) {
  static constexpr std::array<std::string_view, 17> kTags = {"<!DOCTYPE HTML",
                                                             "<HTML",
                                                             "<HEAD",
                                                             "<SCRIPT",
                                                             "<IFRAME",
                                                             "<H1",
                                                             "<DIV",
                                                             "<FONT",
                                                             "<TABLE",
                                                             "<A",
                                                             "<STYLE",
                                                             "<TITLE",
                                                             "<B",
                                                             "<BODY",
                                                             "<BR",
                                                             "<P",
                                                             "<!--"};
  std::size_t i = 0;
  while (i < b.size() &&
         (b[i] == ' ' || b[i] == '\t' || b[i] == '\n' || b[i] == '\f' || b[i] == '\r'))
    ++i;
  for (std::string_view tag : kTags) {
    if (b.size() < i + tag.size() + 1) continue;
    bool match = true;
    for (std::size_t k = 0; k < tag.size() && match; ++k)
      match = upper(b[i + k]) == static_cast<std::uint8_t>(tag[k]);
    const std::uint8_t next = b[i + tag.size()];
    if (match && (next == ' ' || next == '>')) return true;
  }
  return false;
}

// None of these gives "text/plain", which would have to count as no match.
std::optional<std::string_view> type_from_signature(Bytes b) {
  using namespace std::string_view_literals;
  if (has_prefix(b, "\x89PNG\r\n\x1A\n"sv)) return "image/png";
  if (has_prefix(b, "\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (has_prefix(b, "GIF87a"sv) || has_prefix(b, "GIF89a"sv)) return "image/gif";
  if (has_prefix(b, "RIFF"sv) && has_prefix(b, "WEBP"sv, 8)) return "image/webp";
  if (has_prefix(b, "\x00\x00\x01\x00"sv)) return "image/vnd.microsoft.icon";
  if (has_prefix(b, "ID3"sv) || is_mpeg_audio_frame(b)) return "audio/mpeg";
  if (has_prefix(b, "OggS"sv)) return "audio/ogg";
  if (has_prefix(b, "RIFF"sv) && has_prefix(b, "WAVE"sv, 8)) return "audio/wav";
  if (has_prefix(b, "wOFF"sv) || has_prefix(b, "wOF2"sv)) return "application/font-woff";
  if (has_prefix(b, "\x00\x01\x00\x00\x00"sv) || has_prefix(b, "OTTO"sv))
    return "application/font-sfnt";
  // Without it a module would fall to "text/html" below, which WebAssembly refuses to stream.
  if (has_prefix(b,
                 "\x00"
                 "asm"sv))
    return "application/wasm";
  if (looks_like_html(b)) return "text/html";
  return std::nullopt;
}

std::string_view type_from_extension(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes = {{
      {"bin", "application/octet-stream"},
      {"css", "text/css"},
      {"less", "text/css"},
      {"sass", "text/css"},
      {"styl", "text/css"},
      {"csv", "text/csv"},
      {"html", "text/html"},
      {"ico", "image/vnd.microsoft.icon"},
      {"js", "text/javascript"},
      {"mjs", "text/javascript"},
      {"json", "application/json"},
      {"jsonld", "application/ld+json"},
      {"mp4", "video/mp4"},
      {"rtf", "application/rtf"},
      {"svg", "image/svg+xml"},
      {"txt", "text/plain"},
  }};
  const std::size_t dot = path.rfind('.');
  if (dot == std::string_view::npos) return "text/html";
  const std::string_view extension = path.substr(dot + 1);
  for (const auto& [ext, type] : kTypes)
    if (ext == extension) return type;
  return "text/html";
}

}  // namespace

std::string_view content_type_for(std::string_view path, std::span<const std::uint8_t> body) {
  if (!path.ends_with(".svg"))
    if (auto type = type_from_signature(body)) return *type;
  return type_from_extension(path);
}

}  // namespace corvane::manifest
