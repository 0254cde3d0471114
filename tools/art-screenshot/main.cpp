// Scales a 320 x 200 screenshot to 960 x 720, as the window shows it at
// three times its size in the 4:3 shape: each pixel three wide, each row
// three or four high, nearest neighbour.
//
// usage: art-screenshot IN.png OUT.png
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "png/png.hpp"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: art-screenshot IN.png OUT.png\n");
    return 2;
  }
  png_image in{};
  in.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&in, argv[1])) {
    std::fprintf(stderr, "art-screenshot: cannot read %s: %s\n", argv[1], in.message);
    return 1;
  }
  in.format = PNG_FORMAT_BGRA;  // 0xAARRGGBB words on a little-endian machine
  std::vector<uint32_t> src(static_cast<size_t>(in.width) * in.height);
  if (!png_image_finish_read(&in, nullptr, src.data(), 0, nullptr)) {
    std::fprintf(stderr, "art-screenshot: cannot read %s: %s\n", argv[1], in.message);
    return 1;
  }
  const int w = static_cast<int>(in.width) * 3, h = static_cast<int>(in.height) * 18 / 5;
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out[static_cast<size_t>(y) * w + x] =
          src[static_cast<size_t>(y * static_cast<int>(in.height) / h) * in.width + x / 3];
  std::string error;
  if (!quobs::png::write_png(argv[2], w, h, out.data(), &error)) {
    std::fprintf(stderr, "art-screenshot: cannot write %s: %s\n", argv[2], error.c_str());
    return 1;
  }
  return 0;
}
