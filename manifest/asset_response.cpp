#include "manifest/asset_response.h"

namespace corvane::manifest {

AssetResponse answer_asset_request(const EmbeddedFiles&, std::string_view, std::string_view,
                                   std::string_view, const HtmlStep&) {
  return AssetResponse{500, {{"Content-Type", "text/plain"}}, {}};
}

std::string origin_of(std::string_view) { return {}; }

}  // namespace corvane::manifest
