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

// The length in bytes of the MPEG audio frame whose header starts at `at`, or 0 when no
// valid header starts there. The free bit rate gives no length and counts as invalid.
std::size_t mpeg_frame_length(Bytes b, std::size_t at) {
  if (b.size() < at + 4 || b[at] != 0xFF || (b[at + 1] & 0xE0) != 0xE0) return 0;
  const unsigned version = (b[at + 1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
  const unsigned layer = (b[at + 1] >> 1) & 3;    // 0: reserved, 1: III, 2: II, 3: I
  const unsigned bitrate_index = b[at + 2] >> 4, rate_index = (b[at + 2] >> 2) & 3;
  const unsigned padding = (b[at + 2] >> 1) & 1;
  if (version == 1 || layer == 0 || bitrate_index == 0 || bitrate_index == 0xF || rate_index == 3)
    return 0;

  // Kilobits a second by bit-rate index: MPEG-1 layers I, II, III; MPEG-2 and 2.5 layer I,
  // then layers II and III.
  static constexpr unsigned kBitrates[5][15] = {
      {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
      {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},
      {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
      {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
  };
  static constexpr unsigned kSampleRates[3] = {44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  const unsigned layer_number = 4 - layer;  // I, II or III
  const unsigned table = mpeg1 ? layer_number - 1 : (layer_number == 1 ? 3 : 4);
  const unsigned long bitrate = kBitrates[table][bitrate_index] * 1000ul;
  const unsigned sample_rate = kSampleRates[rate_index] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  if (layer_number == 1) return (12 * bitrate / sample_rate + padding) * 4;
  const unsigned long per_frame = (layer_number == 3 && !mpeg1) ? 72 : 144;
  return per_frame * bitrate / sample_rate + padding;
}

// Without an ID3 tag, one frame header is no proof: three bytes of text can look like one.
// Two consecutive frames are.
bool is_mpeg_audio(Bytes b) {
  const std::size_t first = mpeg_frame_length(b, 0);
  return first != 0 && mpeg_frame_length(b, first) != 0;
}

// A byte-order mark says text, which no signature describes; the extension decides then.
bool has_byte_order_mark(Bytes b) {
  using namespace std::string_view_literals;
  return has_prefix(b, "\xEF\xBB\xBF"sv) || has_prefix(b, "\xFE\xFF"sv) ||
         has_prefix(b, "\xFF\xFE"sv);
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
std::optional<std::string_view> type_from_signature(Bytes b, bool may_be_html) {
  using namespace std::string_view_literals;
  if (has_byte_order_mark(b)) return std::nullopt;
  if (has_prefix(b, "\x89PNG\r\n\x1A\n"sv)) return "image/png";
  if (has_prefix(b, "\xFF\xD8\xFF"sv)) return "image/jpeg";
  if (has_prefix(b, "GIF87a"sv) || has_prefix(b, "GIF89a"sv)) return "image/gif";
  if (has_prefix(b, "RIFF"sv) && has_prefix(b, "WEBP"sv, 8)) return "image/webp";
  if (has_prefix(b, "\x00\x00\x01\x00"sv)) return "image/vnd.microsoft.icon";
  if (has_prefix(b, "ID3"sv) || is_mpeg_audio(b)) return "audio/mpeg";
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
  if (may_be_html && looks_like_html(b)) return "text/html";
  return std::nullopt;
}

// The last "."-separated piece of the path; empty when it has no ".".
std::string_view extension_of(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  return dot == std::string_view::npos ? std::string_view{} : path.substr(dot + 1);
}

// Types the web view checks strictly: a stylesheet or script served as HTML is refused.
bool is_strictly_checked_text(std::string_view path) {
  const std::string_view extension = extension_of(path);
  return extension == "css" || extension == "js" || extension == "mjs" || extension == "json";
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
  const std::string_view extension = extension_of(path);
  if (extension.empty()) return "text/html";
  for (const auto& [ext, type] : kTypes)
    if (ext == extension) return type;
  return "text/html";
}

}  // namespace

std::string_view content_type_for(std::string_view path, std::span<const std::uint8_t> body) {
  if (!path.ends_with(".svg"))
    if (auto type = type_from_signature(body, !is_strictly_checked_text(path))) return *type;
  return type_from_extension(path);
}

}  // namespace corvane::manifest
