// The content-security hash sources of the web build's scripts.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::embed {

using Digest = std::array<unsigned char, 32>;

Digest sha256(std::string_view bytes);

// "'sha256-" + standard padded base64 of the SHA-256 digest + "'".
std::string hash_source(const Digest& digest);
std::string hash_source(std::string_view bytes);

// The hash sources of a page's non-empty inline scripts, in document order.
std::vector<std::string> page_script_hash_sources(std::string_view html);

}  // namespace corvane::embed
