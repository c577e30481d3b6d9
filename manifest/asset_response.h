// The answer to a page request under the application origin, from the embedded files.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "manifest/embedded_files.h"

namespace corvane::manifest {

struct HtmlPage {
  std::string body;
  std::string csp_header;
};

// The content-security step for HTML pages: the page text to send and its policy header,
// or nothing when no safe page can be made (no random nonce); the request then fails.
using HtmlStep =
    std::function<std::optional<HtmlPage>(std::string_view page_key, std::string page_text)>;

struct AssetResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order they are sent
  std::vector<std::uint8_t> body;
};

// `app_origin` is the application origin ("corvane://localhost"); `requester_origin` the
// origin of the web view's page that made the request when that page is one of ours, and
// empty otherwise: only our pages are named in "Access-Control-Allow-Origin".
AssetResponse answer_asset_request(const EmbeddedFiles& files, std::string_view url,
                                   std::string_view app_origin, std::string_view requester_origin,
                                   const HtmlStep& html_step);

// Scheme, "://" and host of a URL, with the port when it has one; empty when it has none.
std::string origin_of(std::string_view url);

}  // namespace corvane::manifest
