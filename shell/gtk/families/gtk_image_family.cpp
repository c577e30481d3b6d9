// Images the page makes and reads: from RGBA pixels, from encoded bytes, from a file; each
// is a resource of the calling window until the page closes it.
#include "shell/bridge/family_args.h"
#include "shell/bridge/operation_family.h"
#include "shell/families/image_data.h"
#include "shell/gtk/families/gtk_families.h"
#include "shell/gtk/families/gtk_resources.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/gtk_image.h"

namespace corvane::shell::gtk {

namespace {

void answer_new_image(GtkShellApp& app, Invoke& call,
                      Result<platform::GObjectPtr<GdkPixbuf>> pixbuf) {
  if (!pixbuf) return call.responder.reject(pixbuf.error());
  auto image = std::make_shared<GtkImageResource>(GtkImageResource{std::move(*pixbuf)});
  call.responder.resolve(resources(app).add(call.window_label, std::move(image), kImageKind));
}

Result<std::shared_ptr<GtkImageResource>> image_of(GtkShellApp& app, const Invoke& call) {
  auto rid = decode_arg<ResourceId>(call, "rid", read_unsigned);
  if (!rid) return Error{rid.error()};
  return resources(app).get<GtkImageResource>(call.window_label, *rid, kImageKind);
}

Result<Bytes> bytes_reader(const Json& value) {
  return read_byte_array(value, kMaxEncodedImageBytes);
}

Result<Bytes> rgba_reader(const Json& value) {
  return read_byte_array(value, std::size_t{kMaxImageSide} * kMaxImageSide * 4);
}

}  // namespace

std::shared_ptr<CommandFamily> make_image_family(GtkShellApp& app) {
  auto family = std::make_shared<OperationFamily>("image");
  GtkShellApp* shell = &app;

  // {rgba: bytes, width, height} -> rid
  family->on("from_rgba", [shell](Invoke& call) {
    auto width = decode_arg<std::uint32_t>(call, "width", read_u32);
    if (!width) return call.responder.reject(width.error());
    auto height = decode_arg<std::uint32_t>(call, "height", read_u32);
    if (!height) return call.responder.reject(height.error());
    auto rgba = decode_arg<Bytes>(call, "rgba", rgba_reader);
    if (!rgba) return call.responder.reject(rgba.error());
    answer_new_image(*shell, call, pixbuf_from_rgba(*rgba, *width, *height));
  });

  // {bytes} or the encoded bytes as the call's raw payload -> rid
  family->on("from_bytes", [shell](Invoke& call) {
    if (const Bytes* payload = std::get_if<Bytes>(&call.body)) {
      return answer_new_image(*shell, call, pixbuf_from_encoded(*payload));
    }
    auto bytes = decode_arg<Bytes>(call, "bytes", bytes_reader);
    if (!bytes) return call.responder.reject(bytes.error());
    answer_new_image(*shell, call, pixbuf_from_encoded(*bytes));
  });

  // {path: absolute path} -> rid
  family->on("from_path", [shell](Invoke& call) {
    auto path = decode_arg<std::string>(call, "path", read_string);
    if (!path) return call.responder.reject(path.error());
    answer_new_image(*shell, call, pixbuf_from_file(*path));
  });

  // {rid} -> [r, g, b, a, ...]
  family->on("rgba", [shell](Invoke& call) {
    auto image = image_of(*shell, call);
    if (!image) return call.responder.reject(image.error());
    call.responder.resolve(Json(rgba_of((*image)->pixbuf.get())));
  });

  // {rid} -> {width, height}
  family->on("size", [shell](Invoke& call) {
    auto image = image_of(*shell, call);
    if (!image) return call.responder.reject(image.error());
    GdkPixbuf* pixbuf = (*image)->pixbuf.get();
    call.responder.resolve(
        Json{{"width", gdk_pixbuf_get_width(pixbuf)}, {"height", gdk_pixbuf_get_height(pixbuf)}});
  });

  return family;
}

}  // namespace corvane::shell::gtk
