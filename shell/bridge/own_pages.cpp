#include "shell/bridge/own_pages.h"

#include <algorithm>

#include "platform/glib_ptr.h"

namespace corvane::shell {

namespace {

// How the web view reads an address: the URL standard drops leading and trailing C0
// controls and blanks and removes every tab and line break before it parses anything.
std::string as_the_web_view_reads(std::string_view address) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!address.empty() && blank(address.front())) address.remove_prefix(1);
  while (!address.empty() && blank(address.back())) address.remove_suffix(1);
  std::string out;
  out.reserve(address.size());
  for (char c : address) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

// A strict parse, relative addresses resolved against `base`; null when it fails.
platform::GUriPtr parse(std::string_view address, const std::string& base) {
  constexpr auto flags = static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE);
  platform::GUriPtr base_uri(g_uri_parse(base.c_str(), flags, nullptr));
  const std::string text(address);
  if (text.find('\0') != std::string::npos) return nullptr;
  return platform::GUriPtr(g_uri_parse_relative(base_uri.get(), text.c_str(), flags, nullptr));
}

std::string to_string(const platform::GUriPtr& uri) {
  platform::GCharPtr text(g_uri_to_string(uri.get()));
  return text ? std::string(text.get()) : std::string();
}

// The origin of the development server as the web view writes it in page addresses:
// scheme and host in lower case, the port only when it is not the scheme's default.
std::string dev_origin_of(std::string_view dev_url) {
  if (dev_url.empty()) return {};
  platform::GUriPtr uri(g_uri_parse(
      std::string(dev_url).c_str(),
      static_cast<GUriFlags>(G_URI_FLAGS_ENCODED | G_URI_FLAGS_SCHEME_NORMALIZE), nullptr));
  if (!uri || g_uri_get_host(uri.get()) == nullptr) return {};
  platform::GCharPtr host(g_ascii_strdown(g_uri_get_host(uri.get()), -1));
  std::string origin = std::string(g_uri_get_scheme(uri.get())) + "://";
  // GUri gives an IPv6 address without the brackets the address itself is written with.
  const bool ipv6 = std::string_view(host.get()).find(':') != std::string_view::npos;
  origin += ipv6 ? "[" + std::string(host.get()) + "]" : std::string(host.get());
  const int port = g_uri_get_port(uri.get());
  const bool default_port = (origin.starts_with("http://") && port == 80) ||
                            (origin.starts_with("https://") && port == 443);
  if (port > 0 && !default_port) origin += ":" + std::to_string(port);
  return origin;
}

bool under(std::string_view url, std::string_view origin) {
  if (origin.empty() || !url.starts_with(origin)) return false;
  if (url.size() == origin.size()) return true;
  // Anything else would continue the host or add a port or user name.
  const char next = url[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; });
  return out;
}

}  // namespace

OwnPages::OwnPages(std::string app_origin, std::string_view dev_url)
    : app_origin_(std::move(app_origin)), dev_origin_(dev_origin_of(dev_url)) {
  if (!dev_origin_.empty()) {
    base_ = dev_url;
    if (!base_.ends_with('/')) base_ += '/';
  } else {
    base_ = app_origin_ + "/";
  }
}

bool OwnPages::contains(std::string_view url) const {
  return under(url, app_origin_) || under(url, dev_origin_);
}

Result<std::string> OwnPages::resolve(std::string_view address) const {
  const std::string read = as_the_web_view_reads(address);
  auto uri = parse(read, base_);
  std::string parsed = uri ? to_string(uri) : std::string();
  // The window loads exactly the text that was checked, so the web view cannot read it
  // as anything else.
  if (parsed.empty() || !contains(parsed)) {
    return error("the address " + std::string(address) +
                 " is not a page of the application; only its own pages may be opened");
  }
  return parsed;
}

std::vector<std::string> OwnPages::script_patterns() const {
  std::vector<std::string> patterns = {app_origin_ + "/*"};
  if (!dev_origin_.empty()) {
    // The web view's patterns hold no port; the calls of a page on another port of the
    // same host are still refused, by contains().
    std::string_view origin = dev_origin_;
    const std::size_t host = origin.find("://") + 3;
    const std::size_t port = origin.rfind(':');
    if (port > host && origin.find(']', port) == std::string_view::npos) {
      origin = origin.substr(0, port);
    }
    patterns.push_back(std::string(origin) + "/*");
  }
  return patterns;
}

Navigation navigation_for(std::string_view url, const OwnPages& own) {
  if (own.contains(url)) return Navigation::Stay;
  // The documents a page of ours makes for its frames.
  for (std::string_view frame : {"about:blank", "about:srcdoc"}) {
    if (under(url, frame)) return Navigation::Stay;
  }
  if (url.starts_with("blob:") && own.contains(url.substr(5))) return Navigation::Stay;
  const std::string scheme = lower(url.substr(0, url.find(':')));
  if (url.find(':') != std::string_view::npos &&
      (scheme == "http" || scheme == "https" || scheme == "mailto")) {
    return Navigation::HandOff;
  }
  return Navigation::Refuse;
}

}  // namespace corvane::shell
