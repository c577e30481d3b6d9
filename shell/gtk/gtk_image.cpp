/*
 * Turns images a page supplies into GdkPixbufs with an alpha channel, and reads their pixels back.
 * The supplied forms are raw RGBA pixels, encoded bytes, a file, a JSON object or a resource id.
 * Files go through pixbuf_from_encoded, which streams the bytes into a loader whose size-prepared
 * handler can refuse an oversized image before it is decoded. Every decoded result then passes
 * through normalised, which checks the format and size and adds alpha when it is missing.
 * image_argument routes a page's argument either to a pixbuf already in the caller's resource
 * table or to a new one built from pixels. rgba_of reverses the layout that pixbuf_from_rgba
 * takes, dropping any row padding.
 */
#include "shell/gtk/gtk_image.h"

#include <fstream>
#include <string>

#include "shell/bridge/args.h"
#include "shell/bridge/family_args.h"
#include "shell/families/image_data.h"
#include "shell/gtk/families/gtk_resources.h"

namespace corvane::shell::gtk {

namespace {

// Every image is kept with an alpha channel, so its pixels always read back as RGBA.
Result<platform::GObjectPtr<GdkPixbuf>> normalised(GdkPixbuf* pixbuf) {
  // gdk_pixbuf_loader_get_pixbuf gives null when the loader produced no image; that becomes an
  // error here instead of a null pixbuf further on.
  if (pixbuf == nullptr) return error("the image could not be decoded");
  // Only one byte a sample in RGB is accepted, because rgba_of and the rest of this code read
  // exactly 4 bytes a pixel.
  if (gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8) {
    return error("the image is not 8-bit RGB");
  }
  // The size is checked on the decoded pixbuf as well, so the same limit holds whatever path
  // produced it.
  if (auto size = check_image_size(static_cast<std::uint64_t>(gdk_pixbuf_get_width(pixbuf)),
                                   static_cast<std::uint64_t>(gdk_pixbuf_get_height(pixbuf)));
      !size) {
    return Error{size.error()};
  }
  // The loader keeps ownership of this pixbuf, so an already-RGBA one is held through retain (a
  // reference of our own) rather than adopt.
  if (gdk_pixbuf_get_has_alpha(pixbuf) && gdk_pixbuf_get_n_channels(pixbuf) == 4) {
    return platform::GObjectPtr<GdkPixbuf>::retain(pixbuf);
  }
  // With substitute_color FALSE the three zeros are ignored and every added alpha byte is opaque;
  // the result is a new reference, hence adopt.
  auto with_alpha =
      platform::GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0));
  if (!with_alpha) return error("out of memory for the image");
  return with_alpha;
}

// Filled by on_size_prepared during the loader write, and read only after the handler has been
// disconnected; it lives on the stack of pixbuf_from_encoded.
struct LoaderState {
  bool too_large = false;
  std::string why;
};

// Runs when the loader learns the dimensions, before it allocates pixels; negative sizes are
// clamped to 0 before the shared size check.
void on_size_prepared(GdkPixbufLoader* loader, gint width, gint height, gpointer data) {
  auto* state = static_cast<LoaderState*>(data);
  auto size = check_image_size(static_cast<std::uint64_t>(std::max(width, 0)),
                               static_cast<std::uint64_t>(std::max(height, 0)));
  if (!size) {
    // A size of nothing tells the decoder to stop before it takes the memory.
    state->too_large = true;
    state->why = size.error();
    gdk_pixbuf_loader_set_size(loader, 0, 0);
  }
}

}  // namespace

// The byte count is checked against width and height before anything is copied. The stride is
// width*4, so rows have no padding: a 2×3 image needs 24 bytes in rows of 8.
Result<platform::GObjectPtr<GdkPixbuf>> pixbuf_from_rgba(const Bytes& rgba, std::uint32_t width,
                                                         std::uint32_t height) {
  if (auto size = check_rgba_length(rgba.size(), width, height); !size) return Error{size.error()};
  // g_bytes_new copies the pixels, so the pixbuf does not depend on rgba; the local GBytes
  // reference is dropped below because the pixbuf holds its own.
  GBytes* bytes = g_bytes_new(rgba.data(), rgba.size());
  auto pixbuf = platform::GObjectPtr<GdkPixbuf>::adopt(
      gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(width),
                                static_cast<int>(height), static_cast<int>(width * 4)));
  g_bytes_unref(bytes);
  if (!pixbuf) return error("out of memory for the image");
  return pixbuf;
}

Result<platform::GObjectPtr<GdkPixbuf>> pixbuf_from_encoded(const Bytes& bytes) {
  // Empty input and input above the byte limit are refused before a loader is made.
  if (bytes.empty()) return error("the image has no bytes");
  if (bytes.size() > kMaxEncodedImageBytes) {
    return error("the image has more than " + std::to_string(kMaxEncodedImageBytes) + " bytes");
  }
  auto loader = platform::GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
  LoaderState state;
  // The handler gets a pointer to the stack state, so it must be disconnected before this function
  // returns, as it is below.
  g_signal_connect(loader.get(), "size-prepared", G_CALLBACK(on_size_prepared), &state);
  GError* raw = nullptr;
  const bool written = gdk_pixbuf_loader_write(loader.get(), bytes.data(), bytes.size(), &raw);
  platform::GErrorPtr write_failure(raw);
  raw = nullptr;
  // Closed in every case, so the loader does not complain when it is finalised.
  const bool closed = gdk_pixbuf_loader_close(loader.get(), written ? &raw : nullptr);
  platform::GErrorPtr close_failure(raw);
  g_signal_handlers_disconnect_by_data(loader.get(), &state);
  // A size refusal is checked first, so its size reason is reported whatever write and close
  // returned.
  if (state.too_large) return error(state.why);
  if (!written)
    return error("the image could not be decoded: " + platform::error_text(write_failure));
  if (!closed)
    return error("the image could not be decoded: " + platform::error_text(close_failure));
  // The loader's pixbuf is borrowed; normalised returns a reference of its own, which outlives the
  // loader released at the end of this function.
  return normalised(gdk_pixbuf_loader_get_pixbuf(loader.get()));
}

// Only absolute paths are taken, and the size comes from the file system, so oversized files are
// refused without being read.
Result<platform::GObjectPtr<GdkPixbuf>> pixbuf_from_file(const std::filesystem::path& path) {
  if (!path.is_absolute()) return error("the image path must be absolute: " + path.string());
  std::error_code failed;
  const auto size = std::filesystem::file_size(path, failed);
  if (failed) return error("cannot read the image " + path.string() + ": " + failed.message());
  if (size > kMaxEncodedImageBytes) {
    return error("the image " + path.string() + " has more than " +
                 std::to_string(kMaxEncodedImageBytes) + " bytes");
  }
  std::ifstream in(path, std::ios::binary);
  Bytes bytes(static_cast<std::size_t>(size));
  // The buffer is exactly file_size long, so a file that shrank meanwhile makes the read fail.
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size))) {
    return error("cannot read the image " + path.string());
  }
  auto pixbuf = pixbuf_from_encoded(bytes);
  // Decoding errors get the path appended, e.g. "the image could not be decoded: …
  // (/home/u/a.png)".
  if (!pixbuf) return error(pixbuf.error() + " (" + path.string() + ")");
  return pixbuf;
}

// Expects the 4-channel, 8-bit layout every function here produces. Each row copies width*4 bytes
// and skips the stride padding: with width 3 and stride 16, 12 bytes are kept and 4 dropped.
Bytes rgba_of(GdkPixbuf* pixbuf) {
  const int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
  const int stride = gdk_pixbuf_get_rowstride(pixbuf);
  const std::size_t row = static_cast<std::size_t>(width) * 4;
  const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf);
  Bytes out;
  out.reserve(row * static_cast<std::size_t>(height));
  for (int y = 0; y < height; ++y) {
    const guint8* line = pixels + static_cast<std::ptrdiff_t>(y) * stride;
    out.insert(out.end(), line, line + row);
  }
  return out;
}

// Fields are read in the order width, height, rgba, and the first failure is returned with the
// field's name in front.
Result<platform::GObjectPtr<GdkPixbuf>> pixbuf_from_rgba_json(const Json& value) {
  if (!value.is_object()) return error(invalid_type(value, "an image"));
  auto field = [&](const char* key) -> Result<const Json*> {
    auto it = value.find(key);
    if (it == value.end()) return error(std::string("missing field `") + key + "`");
    return &*it;
  };
  auto width_field = field("width");
  if (!width_field) return Error{width_field.error()};
  auto width = read_u32(**width_field);
  if (!width) return error("width: " + width.error());
  auto height_field = field("height");
  if (!height_field) return Error{height_field.error()};
  auto height = read_u32(**height_field);
  if (!height) return error("height: " + height.error());
  auto rgba_field = field("rgba");
  if (!rgba_field) return Error{rgba_field.error()};
  // The byte array may be no longer than the largest allowed square image, kMaxImageSide²×4; its
  // match with width and height is checked in pixbuf_from_rgba.
  auto rgba = read_byte_array(**rgba_field, std::size_t{kMaxImageSide} * kMaxImageSide * 4);
  if (!rgba) return error("rgba: " + rgba.error());
  return pixbuf_from_rgba(*rgba, *width, *height);
}

// A number is looked up under owner, so a page can name only its own image resources. The result
// is an extra reference on the pixbuf the resource holds, shared with it. An object is taken as
// pixels, and anything else is an error.
Result<platform::GObjectPtr<GdkPixbuf>> image_argument(GtkShellApp& app, std::string_view owner,
                                                       const Json& value) {
  if (value.is_number()) {
    auto rid = read_unsigned(value);
    if (!rid) return Error{rid.error()};
    auto image = resources(app).get<GtkImageResource>(owner, *rid, kImageKind);
    if (!image) return Error{image.error()};
    return platform::GObjectPtr<GdkPixbuf>::retain((*image)->pixbuf.get());
  }
  if (value.is_object()) return pixbuf_from_rgba_json(value);
  return error(invalid_type(value, "an image resource id or {rgba, width, height}"));
}

}  // namespace corvane::shell::gtk
