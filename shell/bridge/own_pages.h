// The application's own pages: the one test of whether an address is a page of ours. Only
// our pages get the bridge script, only their calls are answered, only they may be shown
// in an application window and only they are granted cross-origin reads of our files.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace corvane::shell {

class OwnPages {
 public:
  // `app_origin` is the origin of the embedded files ("corvane://localhost"); `dev_url`,
  // in a development build only, the development server the pages are loaded from.
  explicit OwnPages(std::string app_origin, std::string_view dev_url = {});

  // The application origin or the development server's origin, alone or followed by "/",
  // "?" or "#". Compared byte for byte: the web view writes addresses in one canonical
  // form, so "corvane://LOCALHOST/" is another origin, as it is to the web view.
  bool contains(std::string_view url) const;

  // An address a page gave, read as the web view reads it: leading and trailing C0
  // controls and blanks dropped, tabs and line breaks removed, then parsed strictly and
  // resolved against `base()`. Gives the parsed address when it is a page of ours.
  Result<std::string> resolve(std::string_view address) const;

  // What a relative address is resolved against: the development server or the
  // application origin, ending in "/".
  const std::string& base() const { return base_; }

  // The web view's user-script allow-list: patterns that match our pages (and, since the
  // web view's patterns name no port, a development server's host on any port).
  std::vector<std::string> script_patterns() const;

  // Empty unless this is a development build.
  const std::string& dev_origin() const { return dev_origin_; }

 private:
  std::string app_origin_;
  std::string dev_origin_;
  std::string base_;
};

// What becomes of a navigation of an application window's web view.
enum class Navigation {
  Stay,     // a page of ours, or a frame document of one (about:blank, about:srcdoc, blob:)
  HandOff,  // http, https and mailto go to the user's default application for the scheme
  Refuse,   // anything else (file:, data:, javascript:, other schemes) opens nothing
};

Navigation navigation_for(std::string_view url, const OwnPages& own);

}  // namespace corvane::shell
