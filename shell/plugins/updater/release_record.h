// The release record an update endpoint answers with (JSON):
//   {"version": "0.3.9", "notes": "...", "pub_date": "2025-06-01T12:00:00Z",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<base64 of .minisig>"}}}
// "version" and "platforms" are required; "notes" and "pub_date" may be left out.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "manifest/app_record.h"
#include "platform/result.h"

namespace corvane::shell {

struct PlatformRelease {
  std::string url;
  // The base64 text of the .minisig file; empty when the record gives none (such an entry
  // is refused when it is offered, not when the record is read).
  std::string signature;
};

struct ReleaseRecord {
  std::string version_text;
  manifest::SemVer version;
  std::string notes;
  std::optional<std::string> pub_date;  // RFC 3339, as written in the record
  std::map<std::string, PlatformRelease, std::less<>> platforms;
};

Result<ReleaseRecord> parse_release_record(std::string_view json_text);

// "YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM)", with real calendar dates.
bool is_rfc3339(std::string_view text);

// The key of this build's platform in "platforms": "linux-" and the processor
// ("x86_64", "aarch64", "armv7", "i686", "riscv64").
std::string_view current_platform();

}  // namespace corvane::shell
