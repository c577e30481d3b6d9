// The files of a web build folder, each with the key it is served under.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/result.h"

namespace corvane::embed {

struct WebFile {
  std::string key;  // "/" + the path relative to the folder, "/" between the parts
  std::filesystem::path path;
  std::vector<std::uint8_t> content;
};

// Every file under `folder`, sorted by key (byte order) so the output never depends on the
// order the file system lists them in. Contents are not read yet. Symbolic links are
// followed; one that leads nowhere, or anything that is neither file nor folder, is an
// error naming it rather than a file silently left out of the build.
Result<std::vector<WebFile>> list_web_files(const std::filesystem::path& folder);

// Reads the contents of all files, in parallel; the error names the first file (in key
// order) that could not be read.
Result<void> read_web_files(std::vector<WebFile>& files);

}  // namespace corvane::embed
