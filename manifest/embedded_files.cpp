#include "manifest/embedded_files.h"

namespace corvane::manifest {

const EmbeddedFileEntry* EmbeddedFiles::find(std::string_view) const { return nullptr; }
std::optional<std::vector<std::uint8_t>> EmbeddedFiles::read_file(std::string_view) const {
  return std::nullopt;
}
std::vector<CspHash> EmbeddedFiles::page_hashes(std::string_view) const { return {}; }

}  // namespace corvane::manifest
