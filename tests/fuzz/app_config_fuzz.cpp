// Any text: the reader never crashes, its errors carry no error id of the JSON library,
// and whatever it accepts the writer renders in a form that reads back as an equal
// record, from the file and as the page's answer.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "native/app_config.h"

using corvane::native::AppConfig;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  corvane::Result<AppConfig> read = corvane::native::parse_app_config(text);
  if (!read) {
    // The id would lead the message; the input itself may hold anything further on.
    if (read.error().starts_with("[json.")) std::abort();
    return 0;
  }

  std::string written;
  corvane::native::write_app_config_pretty(*read, written);
  corvane::Result<AppConfig> again = corvane::native::parse_app_config(written);
  if (!again || !(*again == *read)) std::abort();

  corvane::Result<AppConfig> answered =
      corvane::native::app_config_from_value(corvane::native::app_config_to_json(*read));
  if (!answered || !(*answered == *read)) std::abort();
  return 0;
}
