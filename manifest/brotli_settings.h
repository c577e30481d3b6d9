// How the build step compresses each embedded file. The runtime decodes any conforming
// stream; the window is fixed so every stream declares the same one.
#pragma once

namespace corvane::manifest {

inline constexpr int kEmbedWindowBits = 22;
// Quality 10 and 11 save about a tenth more on scripts but take roughly ten times longer
// on a multi-megabyte file; 9 keeps a large web build quick to embed.
inline constexpr int kEmbedQuality = 9;

}  // namespace corvane::manifest
