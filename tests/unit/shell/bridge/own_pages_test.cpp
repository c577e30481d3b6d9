/*
 * Checks how OwnPages decides which addresses belong to the application, which is its own origin
 * plus, in a development build, the origin of the development server. contains() is the yes/no
 * test. resolve() turns an address a window asks for into a full page or an error.
 * navigation_for() sorts any address into staying in the web view, being handed to another
 * program, or being refused. Every test builds the pages from kOrigin, and a case streams its
 * address when it fails so the failing entry can be found.
 */
#include "shell/bridge/own_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::shell {
namespace {

// The application origin shared by all tests; it has no trailing slash, and base() is expected to
// add one.
constexpr std::string_view kOrigin = "corvane://localhost";

// contains() must match the origin exactly, with the scheme and host case-sensitive. Only a path,
// a query or a fragment may follow it directly, so a longer host, a port or user information
// before the host all fail.
TEST(OwnPages, OnlyTheApplicationOriginItself) {
  const OwnPages own{std::string(kOrigin)};
  struct Case {
    std::string_view url;
    bool ours;
  };
  const std::vector<Case> cases = {
      {"corvane://localhost/index.html", true},
      {"corvane://localhost?x", true},
      {"corvane://localhost#top", true},
      {"corvane://localhost", true},
      {"corvane://localhostx/", false},
      {"corvane://localhost.evil/", false},
      {"corvane://LOCALHOST/", false},
      {"CORVANE://localhost/", false},
      {"corvane://localhost:1/", false},
      {"corvane://localhost@evil/", false},
      {"corvane://user@localhost/", false},
      {"corvane://user:pw@localhost/", false},
      {"corvane://other/index.html", false},
      {"https://localhost/", false},
      {"http://localhost:1420/", false},  // no development server in this build
      {"blob:corvane://localhost/0b5c", false},
      {"about:blank", false},
      {"", false},
  };
  // Each case names itself on failure, so one wrong address does not hide the others.
  for (const auto& c : cases) EXPECT_EQ(own.contains(c.url), c.ours) << c.url;
  EXPECT_EQ(own.base(), "corvane://localhost/");
  EXPECT_EQ(own.script_patterns(), std::vector<std::string>{"corvane://localhost/*"});
  // An empty origin owns nothing, not even the usual application address.
  EXPECT_FALSE(OwnPages("").contains("corvane://localhost/"));
}

// dev_origin() lowercases the scheme and host, drops a default port (443 for https, 80 for http)
// and drops any path. base() keeps the address as written and only adds a missing trailing slash.
// The script pattern drops the port entirely.
TEST(OwnPages, ADevelopmentBuildAddsTheServersOriginAsTheWebViewWritesIt) {
  struct Case {
    std::string_view dev_url, origin, base, pattern;
  };
  const std::vector<Case> cases = {
      {"http://localhost:1420", "http://localhost:1420", "http://localhost:1420/",
       "http://localhost/*"},
      {"http://LocalHost:1420/app/", "http://localhost:1420", "http://LocalHost:1420/app/",
       "http://localhost/*"},
      {"https://dev.example:443/", "https://dev.example", "https://dev.example:443/",
       "https://dev.example/*"},
      {"http://127.0.0.1:80", "http://127.0.0.1", "http://127.0.0.1:80/", "http://127.0.0.1/*"},
      {"http://[::1]:8080/", "http://[::1]:8080", "http://[::1]:8080/", "http://[::1]/*"},
  };
  for (const auto& c : cases) {
    // Each case builds its own OwnPages, so the development server is added on top of the same
    // application origin.
    const OwnPages own(std::string(kOrigin), c.dev_url);
    EXPECT_EQ(own.dev_origin(), c.origin) << c.dev_url;
    EXPECT_EQ(own.base(), c.base) << c.dev_url;
    // The page is built from the expected origin, so a wrong origin makes contains() fail here
    // too.
    const std::string page = std::string(c.origin) + "/index.html";
    EXPECT_TRUE(own.contains(page)) << page;
    EXPECT_TRUE(own.contains("corvane://localhost/index.html"));
    EXPECT_FALSE(own.contains(std::string(c.origin) + "0/index.html"));
    // The application pattern always comes first, followed by the server's pattern.
    EXPECT_EQ(own.script_patterns(),
              (std::vector<std::string>{"corvane://localhost/*", std::string(c.pattern)}));
  }
  // An address the build could not read adds nothing.
  EXPECT_EQ(OwnPages(std::string(kOrigin), "not an address").dev_origin(), "");
}

// resolve() reads an address against base(). Whitespace and control characters at either end are
// trimmed, and tabs and newlines inside are removed. A relative address, or one that is only a
// query, becomes a page under the base, and ".." cannot climb above its root. An absolute address
// is kept only when contains() accepts it, and an empty address gives the base itself.
TEST(OwnPages, ReadsAWindowsAddressAsTheWebViewDoesAndKeepsOnlyOurPages) {
  const OwnPages own{std::string(kOrigin)};
  struct Case {
    std::string address;
    std::string_view page;  // what the window loads; empty when refused
  };
  // Each case pairs an address with the page it should load; an empty page means the address must
  // be refused.
  const std::vector<Case> cases = {
      {"index.html", "corvane://localhost/index.html"},
      {"index.html?popout=1&ch=7", "corvane://localhost/index.html?popout=1&ch=7"},
      {"/index.html#x", "corvane://localhost/index.html#x"},
      {"sub/page.html?next=https://x", "corvane://localhost/sub/page.html?next=https://x"},
      {"?popout=1", "corvane://localhost/?popout=1"},
      {"corvane://localhost", "corvane://localhost"},
      {"corvane://localhost?x", "corvane://localhost?x"},
      {"corvane://localhost/index.html?call=abc", "corvane://localhost/index.html?call=abc"},
      {"CORVANE://localhost/index.html", "corvane://localhost/index.html"},
      {" \t index.html\n", "corvane://localhost/index.html"},
      {std::string("\x01\x1findex.html\x1f ", 14), "corvane://localhost/index.html"},
      {"corv\tane://local\nhost/index.html", "corvane://localhost/index.html"},
      {"../../index.html", "corvane://localhost/index.html"},
      {"\\\\127.0.0.1:8000/x", "corvane://localhost/\\\\127.0.0.1:8000/x"},  // a path here
      // Everything below is another site, or nothing the web view would show as ours.
      {" http://127.0.0.1:8000/", ""},
      {"\x01http://127.0.0.1:8000/", ""},
      {"http://127.0.0.1:8000/ ", ""},
      {"ht\ttp://127.0.0.1:8000/", ""},
      {"ht\ntp://127.0.0.1:8000/", ""},
      {"http://127.0.\t0.1:8000/", ""},
      {"HTTP://127.0.0.1:8000/", ""},
      {"HtTpS://example.com/", ""},
      {"//127.0.0.1:8000/x", ""},
      {"\t//127.0.0.1:8000/x", ""},
      {"http:\\\\127.0.0.1:8000\\", ""},
      {"http:127.0.0.1:8000", ""},
      {"corvane://localhost@127.0.0.1:8000/", ""},
      {"corvane://user@localhost/index.html", ""},
      {"corvane://user:pw@localhost/", ""},
      {"corvane://localhost.evil/", ""},
      {"corvane://localhost:8000/", ""},
      {"corvane://LOCALHOST/", ""},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"JavaScript:alert(1)", ""},
      {"data:text/html,hi", ""},
      {"about:blank", ""},
      {"blob:corvane://localhost/1f", ""},
      {"localhost:1420/index.html", ""},
      {"%zz", ""},
      {std::string("index\0.html", 11), ""},
      {"", "corvane://localhost/"},
  };
  // The refused branch checks the exact error text, and the accepted branch also checks that the
  // result is a page contains() accepts.
  for (const auto& c : cases) {
    const auto page = own.resolve(c.address);
    if (c.page.empty()) {
      // ASSERT stops the test at the first wrongly opened address and prints the page it opened.
      ASSERT_FALSE(page) << c.address << " opened " << (page ? *page : "");
      // The error quotes the address exactly as it was given, with its whitespace and control
      // characters untrimmed.
      EXPECT_EQ(page.error(), "the address " + c.address +
                                  " is not a page of the application; only its own pages may "
                                  "be opened");
    } else {
      ASSERT_TRUE(page) << c.address << ": " << page.error();
      EXPECT_EQ(*page, c.page) << c.address;
      // Whatever resolve() returns must itself be one of our pages, so resolving never produces
      // something contains() would turn away.
      EXPECT_TRUE(own.contains(*page));
    }
  }

  // A development build resolves against its server, whose pages are ours as well.
  const OwnPages dev(std::string(kOrigin), "http://localhost:1420");
  // With a development server, a relative address resolves against the server's base rather than
  // the application origin.
  EXPECT_EQ(*dev.resolve("index.html?popout=1"), "http://localhost:1420/index.html?popout=1");
  // The application origin stays ours in a development build and resolves to itself.
  EXPECT_EQ(*dev.resolve("corvane://localhost/index.html"), "corvane://localhost/index.html");
  // A scheme-relative address takes the server's scheme, which yields port 14200, so it is
  // refused.
  EXPECT_FALSE(dev.resolve("//localhost:14200/"));
  EXPECT_FALSE(dev.resolve("http://localhost:14200/"));
  EXPECT_FALSE(dev.resolve("http://LOCALHOST:1420/"));  // refused, never another site
  // Resolved here, so the web view never reads it against its server as a host.
  EXPECT_EQ(*dev.resolve("\\\\127.0.0.1:8000/"), "http://localhost:1420/\\\\127.0.0.1:8000/");
}

// navigation_for() keeps our pages in the web view, along with about:blank, about:srcdoc and blob
// addresses whose inner origin is ours. It hands http, https (in any letter case) and mailto
// addresses of other sites to another program, and refuses everything else. That includes other
// about: pages, unknown schemes and the empty address.
TEST(Navigation, OurPagesStayOtherWebAndMailAddressesGoElsewhereTheRestOpensNothing) {
  const OwnPages own(std::string(kOrigin), "http://localhost:1420");
  struct Case {
    std::string_view url;
    Navigation outcome;
  };
  const std::vector<Case> cases = {
      {"corvane://localhost/index.html?popout=1", Navigation::Stay},
      {"http://localhost:1420/index.html", Navigation::Stay},
      {"about:blank", Navigation::Stay},
      {"about:srcdoc", Navigation::Stay},
      {"blob:corvane://localhost/3f1e", Navigation::Stay},
      {"blob:http://127.0.0.1:8000/3f1e", Navigation::Refuse},
      {"http://127.0.0.1:8000/", Navigation::HandOff},
      {"https://example.com/a?b#c", Navigation::HandOff},
      {"HTTPS://example.com/", Navigation::HandOff},
      {"mailto:someone@example.com", Navigation::HandOff},
      {"corvane://localhost.evil/", Navigation::Refuse},
      {"corvane://LOCALHOST/", Navigation::Refuse},
      {"file:///etc/passwd", Navigation::Refuse},
      {"data:text/html,<p>x</p>", Navigation::Refuse},
      {"javascript:alert(1)", Navigation::Refuse},
      {"about:config", Navigation::Refuse},
      {"ftp://example.com/", Navigation::Refuse},
      {"httpx://example.com/", Navigation::Refuse},
      {"http", Navigation::Refuse},
      {"", Navigation::Refuse},
  };
  for (const auto& c : cases) {
    // The enum is compared as ints so that a failure prints readable numbers.
    EXPECT_EQ(static_cast<int>(navigation_for(c.url, own)), static_cast<int>(c.outcome)) << c.url;
  }
}

}  // namespace
}  // namespace corvane::shell
