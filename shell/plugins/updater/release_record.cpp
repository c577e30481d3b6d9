/*
 * Reads an update endpoint's JSON release record into a ReleaseRecord, checking each field's type,
 * the version as a semantic version and the publication date as RFC 3339, and names this build's
 * platform key. Parsing does not throw: nlohmann is called with exceptions off, and each bad field
 * returns an error naming its path, such as "platforms.linux-x86_64.url". The date check validates
 * the format by hand and uses real month lengths from days_in_month.
 */
#include "shell/plugins/updater/release_record.h"

#include <nlohmann/json.hpp>

#include "manifest/app_record.h"

namespace corvane::shell {

namespace {

Error invalid(std::string_view why) {
  return error("the release record is invalid: " + std::string(why));
}

// Digits at [at, at + count) as a number; -1 when any is no digit.
int digits(std::string_view s, std::size_t at, std::size_t count) {
  // Guards against reading past the end: digits("2025-0", 5, 2) asks for indices 5 and 6 of a
  // 6-character text and returns -1.
  if (at + count > s.size()) return -1;
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (s[i] < '0' || s[i] > '9') return -1;
    // Callers read at most four digits, so the value stays below 10000 and cannot overflow an int.
    value = value * 10 + (s[i] - '0');
  }
  return value;
}

bool is_leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // is_leap makes 2024-02-29 valid and 2100-02-29 invalid, because 2100 is divisible by 100 but
  // not by 400.
  return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

}  // namespace

bool is_rfc3339(std::string_view s) {
  // 2025-06-01T12:00:00
  if (s.size() < 20 || s[4] != '-' || s[7] != '-' || (s[10] != 'T' && s[10] != 't') ||
      s[13] != ':' || s[16] != ':') {
    return false;
  }
  const int year = digits(s, 0, 4), month = digits(s, 5, 2), day = digits(s, 8, 2);
  const int hour = digits(s, 11, 2), minute = digits(s, 14, 2), second = digits(s, 17, 2);
  // The || chain tests month before calling days_in_month, so a month of 0 or 13 never indexes its
  // table; a second of 60 allows a leap second.
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60) {
    return false;
  }
  std::size_t at = 19;
  // The fraction is optional but needs at least one digit: "12:00:00.Z" fails and "12:00:00.5Z"
  // passes.
  if (s[at] == '.') {
    const std::size_t start = ++at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    if (at == start) return false;
  }
  std::string_view zone = s.substr(at);
  if (zone == "Z" || zone == "z") return true;
  // Only the exact form "+HH:MM" or "-HH:MM" is accepted: "+05:30" passes, while "+0530" and
  // "+5:30" fail on size.
  if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || zone[3] != ':') return false;
  const int zone_hour = digits(zone, 1, 2), zone_minute = digits(zone, 4, 2);
  return zone_hour >= 0 && zone_hour <= 23 && zone_minute >= 0 && zone_minute <= 59;
}

Result<ReleaseRecord> parse_release_record(std::string_view json_text) {
  // With exceptions off, bad JSON yields a discarded value instead of throwing, and the next line
  // tests for it.
  auto json = nlohmann::json::parse(json_text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded()) return invalid("not JSON");
  if (!json.is_object()) return invalid("not a JSON object");
  ReleaseRecord record{};

  auto version = json.find("version");
  if (version == json.end() || !version->is_string()) {
    return invalid("\"version\" must be a text");
  }
  record.version_text = version->get<std::string>();
  // version_text keeps the record's own spelling for messages, and version holds the parsed form.
  auto parsed = manifest::parse_semver(record.version_text);
  if (!parsed) return invalid("\"" + record.version_text + "\" is not a semantic version");
  record.version = *parsed;

  // A null "notes" counts as absent and leaves notes empty; any other value that is not text is an
  // error.
  if (auto notes = json.find("notes"); notes != json.end() && !notes->is_null()) {
    if (!notes->is_string()) return invalid("\"notes\" must be a text");
    record.notes = notes->get<std::string>();
  }
  if (auto date = json.find("pub_date"); date != json.end() && !date->is_null()) {
    if (!date->is_string() || !is_rfc3339(date->get_ref<const std::string&>())) {
      return invalid("\"pub_date\" must be an RFC 3339 date and time");
    }
    record.pub_date = date->get<std::string>();
  }

  auto platforms = json.find("platforms");
  if (platforms == json.end() || !platforms->is_object()) {
    return invalid("\"platforms\" must be an object");
  }
  // Every entry is validated, not only this build's, so one malformed platform makes the whole
  // record invalid.
  for (const auto& [name, entry] : platforms->items()) {
    const std::string where = "platforms." + name;
    if (!entry.is_object()) return invalid(where + " must be an object");
    auto url = entry.find("url");
    if (url == entry.end() || !url->is_string()) return invalid(where + ".url must be a text");
    // The signature starts empty and stays so when it is missing or null; the entry is still
    // accepted here.
    PlatformRelease release{url->get<std::string>(), {}};
    if (auto signature = entry.find("signature");
        signature != entry.end() && !signature->is_null()) {
      if (!signature->is_string()) return invalid(where + ".signature must be a text");
      release.signature = signature->get<std::string>();
    }
    record.platforms.emplace(name, std::move(release));
  }
  return record;
}

// Chosen at compile time, so a build for any other processor stops at the #error instead of
// running without a platform name.
std::string_view current_platform() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#elif defined(__arm__)
  return "linux-armv7";
#elif defined(__i386__)
  return "linux-i686";
#elif defined(__riscv) && __riscv_xlen == 64
  return "linux-riscv64";
#else
#error "no release platform name for this processor"
#endif
}

}  // namespace corvane::shell
