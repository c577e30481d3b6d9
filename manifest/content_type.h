// The Content-Type of a served file: the body's leading bytes decide first, then the last
// "."-separated piece of the request path.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace corvane::manifest {

// `path` is the request path as normalised for the lookup ("assets/app-1a2b.js").
std::string_view content_type_for(std::string_view path, std::span<const std::uint8_t> body);

}  // namespace corvane::manifest
