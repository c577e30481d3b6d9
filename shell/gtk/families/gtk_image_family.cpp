// Images the page makes and reads: from RGBA pixels, from encoded bytes, from a file; each
// is a resource of the calling window until the page closes it. An image may hold 64 MiB of
// pixels, so decoding, copying and reading them back run on a worker thread; only the
// resource table, on the main thread, is touched before and after.
#include "shell/bridge/family_args.h"
#include "shell/bridge/operation_family.h"
#include "shell/families/image_data.h"
#include "shell/gtk/families/gtk_families.h"
#include "shell/gtk/families/gtk_resources.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/gtk_image.h"
#include "shell/gtk/worker_task.h"

namespace corvane::shell::gtk {

namespace {

using PixbufResult = Result<platform::GObjectPtr<GdkPixbuf>>;

// Makes the image on a worker and answers its new resource id.
void answer_new_image(GtkShellApp& app, const Invoke& call, std::function<PixbufResult()> make) {
  run_on_worker<platform::GObjectPtr<GdkPixbuf>>(
      std::move(make), [&app, page = app.current_page(call.window_label),
                        responder = call.responder](PixbufResult pixbuf) {
        if (!pixbuf) return responder.reject(pixbuf.error());
        // A page replaced or a window closed meanwhile has let go of its resources; nothing
        // may be added back for a page that can no longer name it.
        if (page.generation == 0 || app.current_page(page.label) != page)
          return responder.reject("the page of the window " + page.label + " is gone");
        auto image = std::make_shared<GtkImageResource>(GtkImageResource{std::move(*pixbuf)});
        responder.resolve(resources(app).add(page.label, std::move(image), kImageKind));
      });
}

// The argument's value, moved out of the call so that the worker reads it (a page may
// send tens of megabytes of numbers); the errors decode_arg gives for a missing key.
Result<Json> take_arg(Invoke& call, std::string_view key) {
  Json* args = std::get_if<Json>(&call.body);
  if (args == nullptr) {
    return error(argument_error(call.command, key,
                                "command " + call.command + " expected a value for key " +
                                    std::string(key) + " but the IPC call used a bytes payload"));
  }
  if (args->is_object()) {
    if (auto it = args->find(key); it != args->end()) return std::move(*it);
  }
  return error(argument_error(
      call.command, key, "command " + call.command + " missing required key " + std::string(key)));
}

// Reads a byte argument taken with take_arg, on the worker, with decode_arg's error text.
Result<Bytes> read_taken_bytes(const std::string& command, std::string_view key, const Json& value,
                               std::size_t max_bytes) {
  auto bytes = read_byte_array(value, max_bytes);
  if (!bytes) return error(argument_error(command, key, bytes.error()));
  return bytes;
}

Result<std::shared_ptr<GtkImageResource>> image_of(GtkShellApp& app, const Invoke& call) {
  auto rid = decode_arg<ResourceId>(call, "rid", read_unsigned);
  if (!rid) return Error{rid.error()};
  return resources(app).get<GtkImageResource>(call.window_label, *rid, kImageKind);
}

constexpr std::size_t kMaxRgbaBytes = std::size_t{kMaxImageSide} * kMaxImageSide * 4;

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
    auto rgba = take_arg(call, "rgba");
    if (!rgba) return call.responder.reject(rgba.error());
    answer_new_image(*shell, call,
                     [command = call.command, rgba = std::move(*rgba), width = *width,
                      height = *height]() -> PixbufResult {
                       auto bytes = read_taken_bytes(command, "rgba", rgba, kMaxRgbaBytes);
                       if (!bytes) return Error{bytes.error()};
                       return pixbuf_from_rgba(*bytes, width, height);
                     });
  });

  // {bytes} or the encoded bytes as the call's raw payload -> rid
  family->on("from_bytes", [shell](Invoke& call) {
    if (Bytes* payload = std::get_if<Bytes>(&call.body)) {
      return answer_new_image(
          *shell, call, [payload = std::move(*payload)] { return pixbuf_from_encoded(payload); });
    }
    auto bytes = take_arg(call, "bytes");
    if (!bytes) return call.responder.reject(bytes.error());
    answer_new_image(
        *shell, call, [command = call.command, bytes = std::move(*bytes)]() -> PixbufResult {
          auto encoded = read_taken_bytes(command, "bytes", bytes, kMaxEncodedImageBytes);
          if (!encoded) return Error{encoded.error()};
          return pixbuf_from_encoded(*encoded);
        });
  });

  // {path: absolute path} -> rid
  family->on("from_path", [shell](Invoke& call) {
    auto path = decode_arg<std::string>(call, "path", read_string);
    if (!path) return call.responder.reject(path.error());
    answer_new_image(*shell, call, [path = std::move(*path)] { return pixbuf_from_file(path); });
  });

  // {rid} -> [r, g, b, a, ...]
  family->on("rgba", [shell](Invoke& call) {
    auto image = image_of(*shell, call);
    if (!image) return call.responder.reject(image.error());
    // The resource, not the page's table, goes to the worker; a close meanwhile only
    // drops the table's reference.
    run_on_worker<EncodedBytes>(
        [image = *image]() -> Result<EncodedBytes> {
          return encode_bytes(rgba_of(image->pixbuf.get()));
        },
        [responder = call.responder](Result<EncodedBytes> rgba) {
          if (!rgba) return responder.reject(rgba.error());
          responder.resolve_bytes(std::move(*rgba));
        });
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
