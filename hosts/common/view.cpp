/*
 * Works out where the 320 x 200 picture lies in an output, maps window positions back to its
 * pixels, and turns palette indices and text cells into ARGB words. picture_rect chooses between
 * whole factors and a plain fit, and window_to_screen undoes the rectangle it gives. Colours run
 * from DAC bytes through a ColourTable to convert8, the step that full and partial conversions
 * share. convert_changes relies on the caller's copy of the last frame, so a full conversion must
 * come first, and again whenever the table changes.
 */
#include "hosts/common/view.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "pc/font.hpp"

namespace quobs::hosts {

namespace {

int shape_height(WindowOptions::Aspect aspect) {
  return aspect == WindowOptions::Aspect::vga43 ? kShapeHeightVga : pc::kScreenHeight;
}

OutputRect centred(Size output, int w, int h) {
  return OutputRect{(output.w - w) / 2, (output.h - h) / 2, w, h};
}

// The largest rectangle of the shape sw x sh within the output.
OutputRect fit_shape(Size output, int sw, int sh) {
  if (output.w <= 0 || output.h <= 0) return OutputRect{};
  int w, h;
  // Cross-multiplying compares the two ratios without rounding, in 64 bits so large sizes cannot
  // overflow. For 1920 x 1080 at 4:3, 460800 > 345600, so the height limits and the result is 1440
  // x 1080.
  if (int64_t{output.w} * sh <= int64_t{output.h} * sw) {
    w = output.w;
    h = static_cast<int>(std::lround(static_cast<double>(output.w) * sh / sw));
  } else {
    h = output.h;
    w = static_cast<int>(std::lround(static_cast<double>(output.h) * sw / sh));
  }
  return centred(output, std::max(w, 1), std::max(h, 1));
}

int ceil_div(int a, int b) { return (a + b - 1) / b; }

}  // namespace

Size integer_factors(Size output, WindowOptions::Aspect aspect) {
  // Widest factor first, so the first fit wins; an output under 320 wide skips the loop. At 4:3,
  // 1920 x 1080 passes over 6 and 5 and settles on 4 x 5.
  for (int a = output.w / pc::kScreenWidth; a >= 1; --a) {
    if (aspect == WindowOptions::Aspect::square) {
      if (a * pc::kScreenHeight <= output.h) return Size{a, a};
      continue;
    }
    // 1.2 * a rounded (it is never a half), else the whole number on its
    // other side: a window 720 high gets 3 x 3 rather than 2 x 2.
    int nearest = (6 * a + 2) / 5;
    // For a = 3, 3.6 rounds to 4 and the other side is 3; for a = 4, 4.8 gives 5, then 4.
    int other = 5 * nearest > 6 * a ? nearest - 1 : nearest + 1;
    if (5 * nearest == 6 * a) other = nearest;
    for (int b : {nearest, other})
      if (b >= 1 && b * pc::kScreenHeight <= output.h) return Size{a, b};
  }
  return Size{0, 0};
}

OutputRect picture_rect(Size output, WindowOptions::Aspect aspect, WindowOptions::Scaling scaling) {
  if (scaling == WindowOptions::Scaling::integer) {
    Size f = integer_factors(output, aspect);
    // A window smaller than the picture itself falls back to plain fitting.
    if (f.w > 0) return centred(output, pc::kScreenWidth * f.w, pc::kScreenHeight * f.h);
  }
  return fit_shape(output, kShapeWidth, shape_height(aspect));
}

Size sharp_intermediate(Size source, OutputRect picture) {
  // Rounding up means the second step only shrinks: 320 x 200 into 1440 x 1080 gives factors 5 and
  // 6, so 1600 x 1200. An empty rectangle still gets factor 1.
  int mx = std::max(1, ceil_div(picture.w, source.w));
  int my = std::max(1, ceil_div(picture.h, source.h));
  return Size{source.w * mx, source.h * my};
}

ScreenPoint window_to_screen(OutputRect picture, double wx, double wy) {
  ScreenPoint p;
  if (picture.w <= 0 || picture.h <= 0) return p;
  double rx = wx - picture.x, ry = wy - picture.y;
  // Tested before clamping, since a point on the bars still gets an edge pixel. With the picture
  // at x = 240 and 1440 wide, wx = 1000 gives column 168 and wx = 1700 gives 319, outside.
  p.inside = rx >= 0 && ry >= 0 && rx < picture.w && ry < picture.h;
  int x = static_cast<int>(std::floor(rx * pc::kScreenWidth / picture.w));
  int y = static_cast<int>(std::floor(ry * pc::kScreenHeight / picture.h));
  p.x = std::clamp(x, 0, pc::kScreenWidth - 1);
  p.y = std::clamp(y, 0, pc::kScreenHeight - 1);
  return p;
}

Size initial_window_size(Size usable, WindowOptions::Aspect aspect) {
  int sh = shape_height(aspect);
  // The tighter direction decides: 1920 x 1080 usable at 4:3 gives 5 across but 3 down, so the
  // window is 960 x 720.
  int k = std::min(static_cast<int>(usable.w * 0.85) / kShapeWidth,
                   static_cast<int>(usable.h * 0.85) / sh);
  k = std::max(k, 1);
  return Size{kShapeWidth * k, sh * k};
}

ColourTable build_colour_table(const std::array<uint8_t, 768>& dac, uint8_t pixel_mask) {
  ColourTable t;
  for (int i = 0; i < 256; ++i) {
    // The mask can only lower the index, so e + 2 stays within 767; with mask 0x0F, index 0x12
    // shows entry 2.
    int e = (i & pixel_mask) * 3;
    t[i] = argb(pc::widen_dac(dac[e]), pc::widen_dac(dac[e + 1]), pc::widen_dac(dac[e + 2]));
  }
  return t;
}

const ColourTable& ColourCache::get(const pc::Pc& pc) {
  // valid_ forces the first build even when the generation is still 0; after that only the
  // generation is compared.
  if (!valid_ || generation_ != pc.dac_generation()) {
    table_ = build_colour_table(pc.dac, pc.pixel_mask);
    generation_ = pc.dac_generation();
    valid_ = true;
    ++rebuilds_;
  }
  return table_;
}

namespace {

// The k-th index in memory order of eight read as one word.
template <int k>
uint32_t index_at(uint64_t w) {
  constexpr int shift = std::endian::native == std::endian::little ? 8 * k : 56 - 8 * k;
  return static_cast<uint32_t>(w >> shift) & 0xFF;
}

// Eight indices read as one word, eight lookups, eight stores: an eighth of
// the loads of a byte at a time, and no gather (SSE2 has none). Written out
// by hand since the compiler's own vectorising of the byte loop, and a
// small array copied out as one block, both come out slower.
void convert8(const uint8_t* src, const uint32_t* table, uint32_t* out) {
  uint64_t w;
  std::memcpy(&w, src, 8);
  out[0] = table[index_at<0>(w)];
  out[1] = table[index_at<1>(w)];
  out[2] = table[index_at<2>(w)];
  out[3] = table[index_at<3>(w)];
  out[4] = table[index_at<4>(w)];
  out[5] = table[index_at<5>(w)];
  out[6] = table[index_at<6>(w)];
  out[7] = table[index_at<7>(w)];
}

// n is a multiple of 16 (a row of 320 or the whole frame).
static_assert(pc::kScreenWidth % 16 == 0);
void convert_run(const uint8_t* src, const uint32_t* table, uint32_t* out, int n) {
  for (int i = 0; i < n; i += 16) {
    convert8(src + i, table, out + i);
    convert8(src + i + 8, table, out + i + 8);
  }
}

}  // namespace

void convert_row(const uint8_t* row, const ColourTable& table, uint32_t* out) {
  convert_run(row, table.data(), out, pc::kScreenWidth);
}

void convert_frame(const pc::Frame& frame, const ColourTable& table, uint32_t* out) {
  convert_run(frame.data(), table.data(), out, pc::kFrameBytes);
}

void convert_frame(const pc::Frame& frame, const ColourTable& table, uint32_t* out,
                   int pitch_bytes) {
  if (pitch_bytes == pc::kScreenWidth * 4) return convert_frame(frame, table, out);
  // The pitch counts bytes, so the row pointer steps in bytes and any padding after a row stays
  // unwritten.
  auto* row = reinterpret_cast<uint8_t*>(out);
  for (int y = 0; y < pc::kScreenHeight; ++y, row += pitch_bytes)
    convert_run(frame.data() + y * pc::kScreenWidth, table.data(), reinterpret_cast<uint32_t*>(row),
                pc::kScreenWidth);
}

ChangedRect convert_changes(const pc::Frame& frame, const ColourTable& table, pc::Frame& shown,
                            uint32_t* out) {
  static_assert(pc::kScreenWidth % 8 == 0);
  int left = pc::kScreenWidth, right = 0, top = pc::kScreenHeight, bottom = 0;
  for (int y = 0; y < pc::kScreenHeight; ++y) {
    const int row = y * pc::kScreenWidth;
    bool changed = false;
    for (int x = 0; x < pc::kScreenWidth; x += 8) {
      uint64_t now, before;
      std::memcpy(&now, frame.data() + row + x, 8);
      std::memcpy(&before, shown.data() + row + x, 8);
      if (now == before) continue;
      // shown and out move together, or a later call would skip a group whose colours are stale.
      std::memcpy(shown.data() + row + x, &now, 8);
      convert8(frame.data() + row + x, table.data(), out + row + x);
      left = std::min(left, x);
      // Whole groups widen the box: one pixel changed at (13, 50) gives {8, 50, 8, 1}.
      right = std::max(right, x + 8);
      changed = true;
    }
    if (changed) {
      top = std::min(top, y);
      bottom = y + 1;
    }
  }
  if (right == 0) return {};
  return {left, top, right - left, bottom - top};
}

uint32_t cga_colour(int index) {
  static constexpr uint32_t kCga[16] = {
      argb(0x00, 0x00, 0x00), argb(0x00, 0x00, 0xAA), argb(0x00, 0xAA, 0x00),
      argb(0x00, 0xAA, 0xAA), argb(0xAA, 0x00, 0x00), argb(0xAA, 0x00, 0xAA),
      argb(0xAA, 0x55, 0x00), argb(0xAA, 0xAA, 0xAA), argb(0x55, 0x55, 0x55),
      argb(0x55, 0x55, 0xFF), argb(0x55, 0xFF, 0x55), argb(0x55, 0xFF, 0xFF),
      argb(0xFF, 0x55, 0x55), argb(0xFF, 0x55, 0xFF), argb(0xFF, 0xFF, 0x55),
      argb(0xFF, 0xFF, 0xFF)};
  return kCga[index & 15];
}

void render_text_screen(const std::array<pc::TextCell, 80 * 25>& cells, uint32_t* out) {
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      const pc::TextCell& cell = cells[row * 80 + col];
      // Attribute 0x1F gives white on blue; bit 7 is dropped, so 0x9F looks the same.
      uint32_t fg = cga_colour(cell.attr & 15), bg = cga_colour((cell.attr >> 4) & 7);
      const pc::Glyph& glyph = pc::glyph_for(cell.ch);
      for (int r = 0; r < 8; ++r) {
        // Text row 1, column 2, glyph row 3 starts at 11 * 640 + 16 = 7056.
        uint32_t* dst = out + (row * 8 + r) * kTextPixelsWide + col * 8;
        for (int b = 0; b < 8; ++b) dst[b] = (glyph[r] & (0x80 >> b)) ? fg : bg;
      }
    }
  }
}

}  // namespace quobs::hosts
