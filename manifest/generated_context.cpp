#include "manifest/app_record.h"

namespace corvane::manifest {

std::optional<SemVer> parse_semver(std::string_view) { return std::nullopt; }

AppRecord generated_context(EmbeddedFiles assets) {
  return AppRecord{Config{}, std::move(assets), Image{}, {}, {}, PackageInfo{}, grant_permissions(), false};
}

}  // namespace corvane::manifest
