// Finds the inline scripts of an HTML page the way a browser's tokenizer would, so the
// build step hashes exactly the texts the web view will check against the policy.
#pragma once

#include <string_view>
#include <vector>

namespace corvane::manifest {

// The texts of the page's non-empty inline script elements (script elements without a src
// attribute), in document order, each as the bytes between its opening and closing tag.
// Scripts inside comments and other raw-text elements, and a script left unclosed at the
// end of the page (which a browser never runs), are not included.
std::vector<std::string_view> inline_script_texts(std::string_view html);

}  // namespace corvane::manifest
