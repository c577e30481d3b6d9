// An application record for driving the host: the generated one, with the fields the host
// reads set to the product's values.
#pragma once

#include <cstdint>
#include <vector>

#include "manifest/app_record.h"
#include "manifest/embedded_files.h"

namespace corvane::testing {

inline manifest::AppRecord test_record() {
  manifest::AppRecord record =
      manifest::generated_context(manifest::EmbeddedFiles(manifest::embedded_tables()));
  record.config.identifier = "app.zenquil.corvane";
  record.config.product_name = "Zenquil Corvane";
  record.package_info.name = "zenquil-corvane";
  static const std::vector<std::uint8_t> pixels(32 * 32 * 4, 0x5a);
  record.default_window_icon = manifest::Image{pixels, 32, 32};
  return record;
}

}  // namespace corvane::testing
