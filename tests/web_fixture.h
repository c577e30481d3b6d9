// The web build in tests/fixtures/web-basic, embedded by the real build step.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "manifest/embedded_files.h"

namespace corvane::manifest {
const EmbeddedTables& web_basic_tables();
}

namespace corvane::testing {

inline const std::filesystem::path kWebBasic = CORVANE_SOURCE_DIR "/tests/fixtures/web-basic";

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The fixture file served under `key` ("/assets/x.js").
inline std::vector<std::uint8_t> fixture_file(std::string_view key) {
  return read_bytes(kWebBasic / std::string(key.substr(1)));
}

}  // namespace corvane::testing
