/*
 * Enlarges 32-bit pixel rows by nearest-pixel lookup and writes a text band over a picture.
 * RowScaler::set_sizes must run before draw_row, which relies on its column map, row bounds and
 * repeat factor. The notice code is separate and changes the pixels it is given in place.
 */
#include "hosts/window/scale.hpp"

#include <cstring>
#include <string_view>

#include "pc/font.hpp"

namespace quobs::hosts {

void RowScaler::set_sizes(Size source, Size picture) {
  source_ = source;
  picture_ = picture;
  columns_.resize(static_cast<size_t>(std::max(picture.w, 0)));
  for (int x = 0; x < picture.w; ++x)
    columns_[x] = static_cast<uint32_t>(int64_t{x} * source.w / picture.w);
  // Rounding up makes neighbouring rows meet without gap or overlap: for 200 rows onto 480, row 0
  // covers 0 to 2 and row 1 covers 3 and 4.
  row_start_.resize(static_cast<size_t>(source.h) + 1);
  for (int y = 0; y <= source.h; ++y)
    row_start_[y] = static_cast<int>((int64_t{y} * picture.h + source.h - 1) / source.h);
  run_ = picture.w > 0 && source.w > 0 && picture.w % source.w == 0 ? picture.w / source.w : 0;
}

void RowScaler::draw_row(int y, const uint32_t* src, uint8_t* top_left, int pitch) const {
  int first = first_row(y), end = end_row(y);
  // When the picture is shorter than the source, some source rows cover no picture row.
  if (first >= end) return;
  auto* out = reinterpret_cast<uint32_t*>(top_left + static_cast<ptrdiff_t>(first) * pitch);
  const int w = picture_.w;
  if (run_ == 1) {
    std::memcpy(out, src, static_cast<size_t>(w) * 4);
  } else if (run_ == 2) {
    for (int x = 0; x < source_.w; ++x) out[2 * x] = out[2 * x + 1] = src[x];
  } else if (run_ == 3) {
    for (int x = 0; x < source_.w; ++x) out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = src[x];
  } else if (run_ == 4) {
    for (int x = 0; x < source_.w; ++x)
      out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = out[4 * x + 3] = src[x];
  } else {
    // Uneven widths and factors above 4 go through the column map.
    for (int x = 0; x < w; ++x) out[x] = src[columns_[x]];
  }
  for (int r = first + 1; r < end; ++r)
    std::memcpy(top_left + static_cast<ptrdiff_t>(r) * pitch, out, static_cast<size_t>(w) * 4);
}

void draw_notice(uint32_t* pixels, Size size, const char* text) {
  constexpr int kScale = 2, kGlyph = 8 * kScale, kPad = 6;
  const int band_top = size.h / 2 - kGlyph / 2 - kPad;
  const int band_end = size.h / 2 + kGlyph / 2 + kPad;
  // Half brightness behind the text, so the picture still shows through.
  for (int y = std::max(band_top, 0); y < std::min(band_end, size.h); ++y)
    for (int x = 0; x < size.w; ++x) {
      uint32_t& p = pixels[static_cast<size_t>(y) * size.w + x];
      // The mask drops the bit that the shift moves in from the neighbouring channel.
      p = 0xFF000000u | ((p >> 1) & 0x007F7F7Fu);
    }
  std::string_view s(text);
  // Six characters on 320 pixels start at (320 - 96) / 2 = 112; text too wide gives a negative
  // start and is clipped at both sides.
  const int left = (size.w - static_cast<int>(s.size()) * kGlyph) / 2;
  const int top = size.h / 2 - kGlyph / 2;
  for (size_t i = 0; i < s.size(); ++i) {
    const pc::Glyph& g = pc::glyph_for(static_cast<uint8_t>(s[i]));
    for (int r = 0; r < kGlyph; ++r)
      for (int b = 0; b < kGlyph; ++b) {
        int x = left + static_cast<int>(i) * kGlyph + b, y = top + r;
        if (x < 0 || x >= size.w || y < 0 || y >= size.h) continue;
        if (g[r / kScale] & (0x80 >> (b / kScale)))
          pixels[static_cast<size_t>(y) * size.w + x] = 0xFFFFFFFFu;
      }
  }
}

}  // namespace quobs::hosts
