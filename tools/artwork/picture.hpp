// An 8-bit picture of palette indices, row-major, with clipped drawing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quobs::tools {

struct Picture {
  int width = 320, height = 200;
  std::vector<uint8_t> pixels = std::vector<uint8_t>(64000, 0);

  Picture() = default;
  Picture(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels(size_t(w) * h, fill) {}

  bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  uint8_t at(int x, int y) const { return inside(x, y) ? pixels[size_t(y) * width + x] : 0; }
  void set(int x, int y, int colour) {
    if (inside(x, y)) pixels[size_t(y) * width + x] = static_cast<uint8_t>(colour);
  }
  void fill_rect(int x0, int y0, int x1, int y1, int colour) {  // corners inclusive
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) set(x, y, colour);
  }
  // Copies `image` with its top-left at (x, y); colour 0 is transparent.
  void put(const Picture& image, int x, int y) {
    for (int j = 0; j < image.height; ++j)
      for (int i = 0; i < image.width; ++i)
        if (uint8_t c = image.pixels[size_t(j) * image.width + i]) set(x + i, y + j, c);
  }
  bool operator==(const Picture&) const = default;
};

}  // namespace quobs::tools
