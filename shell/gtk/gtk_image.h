// Images a page hands the shell, as GdkPixbufs with an alpha channel (8 bits a sample), and
// the ways a page may name one as an argument: the resource id of an image it made, or the
// pixels themselves, {"rgba": bytes, "width", "height"}.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/glib_ptr.h"
#include "platform/result.h"
#include "shell/bridge/invoke.h"
#include "shell/families/resource_table.h"

namespace corvane::shell::gtk {

class GtkShellApp;

inline constexpr std::string_view kImageKind = "an image";

struct GtkImageResource {
  platform::GObjectPtr<GdkPixbuf> pixbuf;
};

// Copies `rgba` (rows from the top, 4 bytes a pixel) into a new image.
Result<platform::GObjectPtr<GdkPixbuf>> pixbuf_from_rgba(const Bytes& rgba, std::uint32_t width,
                                                         std::uint32_t height);
// Decodes PNG, JPEG, ICO, GIF (its first frame), BMP and the other formats gdk-pixbuf
// reads.
Result<platform::GObjectPtr<GdkPixbuf>> pixbuf_from_encoded(const Bytes& bytes);
Result<platform::GObjectPtr<GdkPixbuf>> pixbuf_from_file(const std::filesystem::path& path);
// The pixels, rows from the top, 4 bytes a pixel, with no padding between rows.
Bytes rgba_of(GdkPixbuf* pixbuf);

// {"rgba", "width", "height"} into a new image.
Result<platform::GObjectPtr<GdkPixbuf>> pixbuf_from_rgba_json(const Json& value);

// An argument that names an image: the resource id of the caller's image, or the pixels.
Result<platform::GObjectPtr<GdkPixbuf>> image_argument(GtkShellApp& app, std::string_view owner,
                                                       const Json& value);

}  // namespace corvane::shell::gtk
