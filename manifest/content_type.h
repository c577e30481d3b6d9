// The Content-Type of a served file: the body's leading bytes decide first, then the last
// "."-separated piece of the request path.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace corvane::manifest {

// `path` is the request path as normalised for the lookup ("assets/app-1a2b.js"), or the
// found file's path when another file stands in for the request (the start page). A
// stylesheet, script or JSON file is never taken for HTML, since the web view would refuse
// it under that type; a ".svg" file is not sniffed at all.
std::string_view content_type_for(std::string_view path, std::span<const std::uint8_t> body);

}  // namespace corvane::manifest
