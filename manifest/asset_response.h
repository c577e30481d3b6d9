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
#include "manifest/in_flight_decodes.h"

namespace corvane::manifest {

struct HtmlPage {
  std::string body;
  std::string csp_header;
};

// The content-security step for HTML pages: the page text to send and its policy header,
// or nothing when no safe page can be made (no random nonce); the request then fails. A
// file of another name that is served as HTML gets the header of an empty page.
using HtmlStep =
    std::function<std::optional<HtmlPage>(std::string_view page_key, std::string page_text)>;

struct AssetResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order they are sent
  DecodedFile body;  // never null; other answers of the same file may share it
};

// `app_origin` is the application origin ("corvane://localhost"); `requester_origin` the
// origin of the web view's page that made the request when that page is one of ours, and
// empty otherwise: only our pages are named in "Access-Control-Allow-Origin". The file is
// decoded through `files`, so concurrent answers of one file share one decoded copy.
AssetResponse answer_asset_request(InFlightDecodes& files, std::string_view url,
                                   std::string_view app_origin, std::string_view requester_origin,
                                   const HtmlStep& html_step);
// The same, with a decode of its own for every call.
AssetResponse answer_asset_request(const EmbeddedFiles& files, std::string_view url,
                                   std::string_view app_origin, std::string_view requester_origin,
                                   const HtmlStep& html_step);

// Scheme, "://" and host of a URL, with the port when it has one; empty when it has none.
std::string origin_of(std::string_view url);

}  // namespace corvane::manifest
