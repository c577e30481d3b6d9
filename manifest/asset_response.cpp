#include "manifest/asset_response.h"

#include <array>
#include <memory>

#include "manifest/content_type.h"

namespace corvane::manifest {
namespace {

constexpr std::string_view kStartPage = "/index.html";

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A "%" without two hexadecimal digits after it stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]), lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// UTF-8 with every ill-formed sequence replaced by U+FFFD, one replacement for each maximal
// prefix of a valid sequence (the practice browsers and the Unicode standard follow).
std::string repair_utf8(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    if (b0 < 0x80) {
      out.push_back(bytes[i++]);
      continue;
    }
    std::size_t length = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      length = 3;
      if (b0 == 0xE0) lo = 0xA0;  // no overlong forms
      if (b0 == 0xED) hi = 0x9F;  // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      length = 4;
      if (b0 == 0xF0) lo = 0x90;
      if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    }
    std::size_t valid = length == 0 ? 0 : 1;
    while (valid > 0 && valid < length && i + valid < bytes.size()) {
      const auto b = static_cast<unsigned char>(bytes[i + valid]);
      const bool in_range = valid == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
      if (!in_range) break;
      ++valid;
    }
    if (length != 0 && valid == length) {
      out.append(bytes.substr(i, length));
      i += length;
    } else {
      out.append(kReplacement);
      i += valid == 0 ? 1 : valid;
    }
  }
  return out;
}

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The request's path: after the application origin, before any query or fragment, without
// one trailing "/", percent-decoded and repaired as UTF-8; "index.html" when nothing is left.
std::string request_path(std::string_view url, std::string_view app_origin) {
  url = url.substr(0, url.find_first_of("?#"));
  std::string_view raw;
  // The origin must end where the host ends: "corvane://localhost.example/" is another host.
  if (url.starts_with(app_origin) &&
      (url.size() == app_origin.size() || url[app_origin.size()] == '/'))
    raw = url.substr(app_origin.size());
  if (raw.ends_with('/')) raw.remove_suffix(1);
  std::string path = repair_utf8(percent_decode(raw));
  if (path.empty()) return "index.html";
  if (path.front() == '/') path.erase(0, 1);
  return path;
}

std::string key_of(std::string_view path) {
  return path.starts_with('/') ? std::string(path) : "/" + std::string(path);
}

DecodedFile body_of(std::string_view text) {
  return std::make_shared<const std::vector<std::uint8_t>>(text.begin(), text.end());
}

void allow_origin(AssetResponse& response, std::string_view requester_origin) {
  if (!requester_origin.empty()) {
    response.headers.emplace_back("Access-Control-Allow-Origin", std::string(requester_origin));
  }
}

AssetResponse failure(std::string_view requester_origin, std::string_view text) {
  AssetResponse response{500, {}, body_of(text)};
  allow_origin(response, requester_origin);
  response.headers.emplace_back("Content-Type", "text/plain");
  return response;
}

// `read` gives a key's decoded file or null; it finds the entry before it decodes
// anything, so each miss is one hash lookup.
template <class Read>
AssetResponse answer_with(Read read, std::string_view url, std::string_view app_origin,
                          std::string_view requester_origin, const HtmlStep& html_step) {
  const std::string path = request_path(url, app_origin);
  const std::string key = key_of(path);
  const std::array<std::string, 4> candidates = {key, key + ".html", key + "/index.html",
                                                 std::string(kStartPage)};
  const std::string* found = nullptr;
  DecodedFile body;
  for (const std::string& candidate : candidates) {
    if ((body = read(candidate))) {
      found = &candidate;
      break;
    }
  }
  if (!found) return failure(requester_origin, "asset not found: " + path);

  std::optional<std::string> policy;
  if (found->ends_with(".html")) {
    // The page gets nonces of its own, so it never shares the decoded copy.
    auto page = html_step(*found, repair_utf8(as_text(*body)));
    if (!page) return failure(requester_origin, "random source unavailable");
    body = body_of(page->body);
    policy = std::move(page->csp_header);
  }

  // A page standing in for the request (the start page for a missing script) is typed as
  // itself: a missing ".svg" or ".js" must not make the start page an image or a script.
  const std::string_view typed_as = *found == key ? std::string_view(path) : *found;
  const std::string_view type = content_type_for(typed_as, *body);
  // Whatever the web view renders as HTML runs its inline scripts, so it must carry the
  // policy too; its bytes are sent as they are, with no placeholder filled.
  if (!policy && type == "text/html") {
    auto page = html_step(*found, std::string());
    if (!page) return failure(requester_origin, "random source unavailable");
    policy = std::move(page->csp_header);
  }

  AssetResponse response;
  response.status = 200;
  allow_origin(response, requester_origin);
  response.headers.emplace_back("Content-Type", std::string(type));
  if (policy) response.headers.emplace_back("Content-Security-Policy", std::move(*policy));
  response.body = std::move(body);
  return response;
}

}  // namespace

AssetResponse answer_asset_request(InFlightDecodes& files, std::string_view url,
                                   std::string_view app_origin, std::string_view requester_origin,
                                   const HtmlStep& html_step) {
  return answer_with([&](const std::string& key) { return files.read_file(key); }, url, app_origin,
                     requester_origin, html_step);
}

AssetResponse answer_asset_request(const EmbeddedFiles& files, std::string_view url,
                                   std::string_view app_origin, std::string_view requester_origin,
                                   const HtmlStep& html_step) {
  auto read = [&](const std::string& key) -> DecodedFile {
    auto bytes = files.read_file(key);
    if (!bytes) return nullptr;
    return std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
  };
  return answer_with(read, url, app_origin, requester_origin, html_step);
}

std::string origin_of(std::string_view url) {
  const std::size_t separator = url.find("://");
  if (separator == std::string_view::npos || separator == 0) return {};
  auto lower = [](std::string_view s) {
    std::string out(s);
    for (char& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
  };
  auto is_alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  const std::string_view scheme = url.substr(0, separator);
  if (!is_alpha(scheme[0])) return {};
  for (char c : scheme)
    if (!is_alpha(c) && !is_digit(c) && c != '+' && c != '-' && c != '.') return {};

  std::string_view authority = url.substr(separator + 3);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos)
    authority.remove_prefix(at + 1);  // user name and password are no part of the origin
  std::string_view host = authority, port;
  if (authority.starts_with('[')) {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return {};
    host = authority.substr(0, close + 1);
    port = authority.substr(close + 1);
  } else {
    host = authority.substr(0, authority.find(':'));
    port = authority.substr(host.size());
  }
  if (host.empty()) return {};
  if (!port.empty()) {
    if (port.front() != ':') return {};
    port.remove_prefix(1);
    for (char c : port)
      if (!is_digit(c)) return {};
  }
  std::string origin = lower(scheme) + "://" + lower(host);
  if (!port.empty()) origin += ":" + std::string(port);
  return origin;
}

}  // namespace corvane::manifest
