#include "png/png.hpp"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace quobs::png {

namespace {

// The shape of the picture and where its rows come from: `row(y)` returns
// row y in the file's own pixel layout.
struct PngPicture {
  int width = 0;
  int height = 0;
  int colour_type = PNG_COLOR_TYPE_RGB;
  const std::array<uint8_t, 768>* palette = nullptr;  // for PNG_COLOR_TYPE_PALETTE
  std::function<const png_byte*(int y)> row;
};

// Everything that must survive a longjmp out of libpng lives here, outside
// the function that calls setjmp.
struct PngWriteState {
  std::FILE* file = nullptr;
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_color palette[256] = {};
};

bool encode(PngWriteState& s, const PngPicture& p) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_init_io(s.png, s.file);
  png_set_IHDR(s.png, s.info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height),
               8, p.colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (p.palette) {
    for (int i = 0; i < 256; ++i) {
      s.palette[i].red = (*p.palette)[i * 3];
      s.palette[i].green = (*p.palette)[i * 3 + 1];
      s.palette[i].blue = (*p.palette)[i * 3 + 2];
    }
    png_set_PLTE(s.png, s.info, s.palette, 256);
  }
  png_write_info(s.png, s.info);
  for (int y = 0; y < p.height; ++y) png_write_row(s.png, p.row(y));
  png_write_end(s.png, nullptr);
  return true;
}

bool write_file(const std::string& path, const PngPicture& p, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  if (p.width <= 0 || p.height <= 0) return fail("empty picture");
  PngWriteState s;
  s.file = std::fopen(path.c_str(), "wb");
  if (!s.file) return fail(std::strerror(errno));
  // Only a plain file is removed after a failure: a device or pipe named as
  // the output (/dev/full, say) must stay.
  struct stat st {};
  const bool plain_file = ::fstat(::fileno(s.file), &st) == 0 && S_ISREG(st.st_mode);
  s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (s.png) s.info = png_create_info_struct(s.png);
  bool ok = s.png && s.info && encode(s, p);
  png_destroy_write_struct(&s.png, &s.info);
  // fclose flushes what is still buffered: a full disk shows up here.
  ok = (std::fclose(s.file) == 0) && ok;
  if (!ok) {
    if (plain_file) std::remove(path.c_str());
    return fail("could not write the PNG data");
  }
  return true;
}

}  // namespace

bool write_indexed_png(const std::string& path, int width, int height, const uint8_t* pixels,
                       const std::array<uint8_t, 768>& palette, std::string* error) {
  PngPicture p{width, height, PNG_COLOR_TYPE_PALETTE, &palette,
               [&](int y) { return pixels + static_cast<size_t>(y) * width; }};
  return write_file(path, p, error);
}

bool write_png(const std::string& path, int width, int height, const uint32_t* argb,
               std::string* error, bool alpha) {
  const int channels = alpha ? 4 : 3;
  std::vector<png_byte> row(static_cast<size_t>(width > 0 ? width : 0) * channels);
  PngPicture p{width, height, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, nullptr,
               [&](int y) {
                 const uint32_t* src = argb + static_cast<size_t>(y) * width;
                 for (int x = 0; x < width; ++x) {
                   png_byte* out = &row[static_cast<size_t>(x) * channels];
                   out[0] = static_cast<png_byte>(src[x] >> 16);
                   out[1] = static_cast<png_byte>(src[x] >> 8);
                   out[2] = static_cast<png_byte>(src[x]);
                   if (alpha) out[3] = static_cast<png_byte>(src[x] >> 24);
                 }
                 return row.data();
               }};
  return write_file(path, p, error);
}

}  // namespace quobs::png
