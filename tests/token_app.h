// What the session-token tests share: the running application as the shell double gives
// it, with the product's identifier, over a throwaway HOME, and the places in that HOME
// the commands touch.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "fake_shell.h"
#include "manifest/app_record.h"
#include "scoped_env.h"

namespace corvane::testing {

inline constexpr std::string_view kIdentifier = "app.zenquil.corvane";

inline manifest::AppRecord record_with_identifier(std::string_view identifier = kIdentifier) {
  static const manifest::EmbeddedTables no_files{};
  manifest::AppRecord record{
      manifest::Config{}, manifest::EmbeddedFiles(no_files), manifest::Image{},       std::nullopt,
      std::nullopt,       manifest::PackageInfo{},           manifest::Permissions{}, false};
  record.config.identifier = std::string(identifier);
  return record;
}

class TokenApp {
 public:
  explicit TokenApp(std::string_view identifier = kIdentifier)
      : app(record_with_identifier(identifier)) {}

  FakeApp app;  // reads HOME when asked for its folder

  std::filesystem::path data_dir() const {
    return home_.path() / "Library" / "Application Support" / app.record().config.identifier;
  }
  std::filesystem::path legacy_file() const { return data_dir() / "session.token"; }
  const std::filesystem::path& home() const { return home_.path(); }

  // A token file as an earlier version left it.
  void write_legacy_file(std::string_view content = "legacy-token-value") const {
    std::filesystem::create_directories(data_dir());
    std::ofstream(legacy_file(), std::ios::binary) << content;
  }
  bool legacy_file_exists() const { return std::filesystem::exists(legacy_file()); }

 private:
  TempHome home_;
};

}  // namespace corvane::testing
