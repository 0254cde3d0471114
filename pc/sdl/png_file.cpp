/*
 * Writes 32-bit pixels as an 8-bit RGB or RGBA PNG through libpng. write_png owns the file, the
 * libpng structures and the row buffer, and encode makes the calls that can end in a longjmp.
 * Either way control returns to write_png, which releases everything and removes the file on
 * failure.
 */
#include "pc/sdl/png_file.hpp"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

namespace quobs::pc {

namespace {

// Everything that must survive a longjmp out of libpng lives here, outside
// the function that calls setjmp.
struct PngWriteState {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<png_byte> row;
};

bool encode(PngWriteState& s, int width, int height, const uint32_t* argb, bool alpha) {
  const int channels = alpha ? 4 : 3;
  // A libpng error in the calls below comes back here with a nonzero value, so this must precede
  // them.
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_init_io(s.png, s.file);
  png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(s.png, s.info);
  for (int y = 0; y < height; ++y) {
    // Widened before multiplying, so a large picture can't overflow int.
    const uint32_t* src = argb + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      png_byte* out = &s.row[static_cast<size_t>(x) * channels];
      // Shifts make the result independent of byte order: 0x80FF4010 gives FF, 40, 10 and alpha
      // 80.
      out[0] = static_cast<png_byte>(src[x] >> 16);
      out[1] = static_cast<png_byte>(src[x] >> 8);
      out[2] = static_cast<png_byte>(src[x]);
      if (alpha) out[3] = static_cast<png_byte>(src[x] >> 24);
    }
    png_write_row(s.png, s.row.data());
  }
  png_write_end(s.png, nullptr);
  return true;
}

}  // namespace

bool write_png(const std::string& path, int width, int height, const uint32_t* argb,
               std::string* error, bool alpha) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // Checked before fopen, so a file already at the path isn't truncated.
  if (width <= 0 || height <= 0) return fail("empty picture");
  PngWriteState s;
  s.file = std::fopen(path.c_str(), "wb");
  if (!s.file) return fail(std::strerror(errno));
  // Four bytes a pixel suffice for both formats.
  s.row.resize(static_cast<size_t>(width) * 4);
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (s.png) s.info = png_create_info_struct(s.png);
  bool ok = s.png && s.info && encode(s, width, height, argb, alpha);
  png_destroy_write_struct(&s.png, &s.info);
  // fclose comes first so that it runs even after a failure; it also reports data that couldn't be
  // flushed.
  ok = (std::fclose(s.file) == 0) && ok;
  if (!ok) {
    std::remove(path.c_str());
    return fail("could not write the PNG data");
  }
  return true;
}

}  // namespace quobs::pc
