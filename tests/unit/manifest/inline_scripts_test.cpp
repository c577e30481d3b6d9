/*
 * Runs inline_script_texts over short HTML snippets and compares the script texts it returns, in
 * document order, with the texts each case expects. The cases cover tag-name case and the
 * delimiter an end tag needs, src detected only as an attribute name, empty scripts left out,
 * places where a script tag starts nothing (comments, style, textarea), escaped script text, and
 * input that ends inside a tag or a script.
 */
#include "manifest/inline_scripts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::manifest {
namespace {

struct Case {
  // Printed with a failure to tell the cases apart.
  const char* name;
  std::string html;
  // The expected script texts, byte for byte, in document order.
  std::vector<std::string> scripts;
};

TEST(InlineScripts, FindsTheScriptsABrowserWouldRun) {
  const std::vector<Case> cases = {
      {"plain", "<p>x</p><script>a()</script>", {"a()"}},
      {"document order", "<script>a()</script><div></div><SCRIPT>b()</SCRIPT >", {"a()", "b()"}},
      {"exact bytes, white space kept", "<script>\n  a();\n</script>", {"\n  a();\n"}},
      {"attributes but no src", "<script type=\"module\" data-x='>'>m()</script>", {"m()"}},
      {"src in any case is external", "<script SRC=/a.js></script><script src>x</script>", {}},
      {"data-src is no src", "<script data-src=\"/a.js\">d()</script>", {"d()"}},
      {"src inside a quoted value is no src", "<script title=\"src\">t()</script>", {"t()"}},
      {"empty is left out", "<script></script><script>e()</script>", {"e()"}},
      {"a longer tag name is no script", "<scripts>x</scripts><script-x>y</script-x>", {}},
      {"in a comment", "<!-- <script>c()</script> --><script>r()</script>", {"r()"}},
      {"abruptly closed comment", "<!--><script>r()</script>", {"r()"}},
      {"in a style element", "<style>/* <script>s()</script> */</style>", {}},
      {"in a textarea", "<textarea><script>x()</script></textarea><script>y()</script>", {"y()"}},
      {"end tag needs a delimiter", "<script>a('</scripty>')</script>", {"a('</scripty>')"}},
      {"escaped script text",
       "<script><!-- document.write('<script>x</script>') --></script>",
       {"<!-- document.write('<script>x</script>') -->"}},
      {"unclosed at the end never runs", "<script>a()</script><script>never()", {"a()"}},
      {"unclosed tag at the end", "<script type=\"module", {}},
      {"doctype and processing instruction",
       "<!doctype html><?xml x?><script>a()</script>",
       {"a()"}},
      {"stray less-than signs", "a < b <3 <script>ok()</script> <", {"ok()"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found;
    // The results are copied into strings so they can be compared with the expected vector.
    for (std::string_view s : inline_script_texts(c.html)) found.emplace_back(s);
    EXPECT_EQ(found, c.scripts) << c.name;
  }
}

}  // namespace
}  // namespace corvane::manifest
