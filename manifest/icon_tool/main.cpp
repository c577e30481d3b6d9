// Build step: decodes a PNG into raw RGBA and writes it as a C++ source that defines the
// constant kWindowIconRgba. Usage: corvane-icon-rgba IN.png WIDTH HEIGHT OUT.cpp
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct PngImageFree {
  void operator()(png_image* image) const { png_image_free(image); }
};

int fail(const std::string& message) {
  std::fprintf(stderr, "corvane-icon-rgba: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return fail("usage: corvane-icon-rgba IN.png WIDTH HEIGHT OUT.cpp");
  const std::string in = argv[1];
  const unsigned want_width = std::strtoul(argv[2], nullptr, 10);
  const unsigned want_height = std::strtoul(argv[3], nullptr, 10);

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  std::unique_ptr<png_image, PngImageFree> guard(&image);
  if (!png_image_begin_read_from_file(&image, in.c_str())) {
    return fail(in + ": " + image.message);
  }
  if (image.width != want_width || image.height != want_height) {
    return fail(in + " is " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                ", expected " + argv[2] + "x" + argv[3]);
  }
  // Straight (not premultiplied) 8-bit RGBA, whatever the file's own format.
  image.format = PNG_FORMAT_RGBA;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    return fail(in + ": " + image.message);
  }

  std::ofstream out(argv[4], std::ios::trunc);
  out << "// Generated from " << in << " by corvane-icon-rgba; do not edit.\n"
      << "#include \"manifest/window_icon.h\"\n\n"
      << "namespace corvane::manifest {\n\n"
      << "const std::array<std::uint8_t, kWindowIconSize * kWindowIconSize * 4> "
         "kWindowIconRgba = {";
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    out << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(pixels[i]) << ",";
  }
  out << "\n};\n\n}  // namespace corvane::manifest\n";
  out.close();
  if (!out) return fail(std::string("cannot write ") + argv[4]);
  return 0;
}
