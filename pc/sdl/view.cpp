/*
 * Holds the arithmetic between the emulated screen and the window, without calling SDL. One half
 * places the picture in the output and maps mouse positions back onto its 320 x 200 pixels; the
 * other turns palette indices or text cells into ARGB pixels. The host uses the same rectangle for
 * drawing and for the mouse, so the two agree.
 */
#include "pc/sdl/view.hpp"

#include <algorithm>
#include <cmath>

#include "platform/font.hpp"

namespace quobs::pc {

namespace {

int shape_height(WindowOptions::Aspect aspect) {
  return aspect == WindowOptions::Aspect::vga43 ? kShapeHeightVga : kScreenHeight;
}

// An odd leftover pixel goes to the right or bottom border.
Rect centred(Size output, int w, int h) {
  return Rect{(output.w - w) / 2, (output.h - h) / 2, w, h};
}

// The largest rectangle of the shape sw x sh within the output.
Rect fit_shape(Size output, int sw, int sh) {
  if (output.w <= 0 || output.h <= 0) return Rect{};
  int w, h;
  // Compares the proportions by cross-multiplying, in 64 bits against overflow. A 320 x 240 shape
  // in 1000 x 700 gives 240000 against 224000, so height limits it: 933 x 700.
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

// Tries the widest factor first and returns 0 x 0 when not even the smallest fits.
Size integer_factors(Size output, WindowOptions::Aspect aspect) {
  for (int a = output.w / kScreenWidth; a >= 1; --a) {
    if (aspect == WindowOptions::Aspect::square) {
      if (a * kScreenHeight <= output.h) return Size{a, a};
      continue;
    }
    // 1.2 * a rounded (it is never a half), else the whole number on its
    // other side: a window 720 high gets 3 x 3 rather than 2 x 2.
    int nearest = (6 * a + 2) / 5;
    // For 1280 x 720, a = 4 offers 5 and 4, both too high; a = 3 offers 4, too high, then 3, which
    // fits at 600.
    int other = 5 * nearest > 6 * a ? nearest - 1 : nearest + 1;
    if (5 * nearest == 6 * a) other = nearest;
    for (int b : {nearest, other})
      if (b >= 1 && b * kScreenHeight <= output.h) return Size{a, b};
  }
  return Size{0, 0};
}

Rect picture_rect(Size output, WindowOptions::Aspect aspect, WindowOptions::Scaling scaling) {
  if (scaling == WindowOptions::Scaling::integer) {
    Size f = integer_factors(output, aspect);
    // A window smaller than the picture itself falls back to plain fitting.
    if (f.w > 0) return centred(output, kScreenWidth * f.w, kScreenHeight * f.h);
  }
  return fit_shape(output, kShapeWidth, shape_height(aspect));
}

// Rounds up, so the second step only shrinks: 320 x 200 shown at 1000 x 750 goes through 1280 x
// 800.
Size sharp_intermediate(Size source, Rect picture) {
  int mx = std::max(1, ceil_div(picture.w, source.w));
  int my = std::max(1, ceil_div(picture.h, source.h));
  return Size{source.w * mx, source.h * my};
}

ScreenPoint window_to_screen(Rect picture, double wx, double wy) {
  ScreenPoint p;
  if (picture.w <= 0 || picture.h <= 0) return p;
  double rx = wx - picture.x, ry = wy - picture.y;
  // Decided before clamping, so a point on the border is outside yet still gets the nearest edge
  // pixel.
  p.inside = rx >= 0 && ry >= 0 && rx < picture.w && ry < picture.h;
  int x = static_cast<int>(std::floor(rx * kScreenWidth / picture.w));
  int y = static_cast<int>(std::floor(ry * kScreenHeight / picture.h));
  p.x = std::clamp(x, 0, kScreenWidth - 1);
  p.y = std::clamp(y, 0, kScreenHeight - 1);
  return p;
}

Size initial_window_size(Size usable, WindowOptions::Aspect aspect) {
  int sh = shape_height(aspect);
  // The largest whole multiple within 85% of the desktop, but at least one.
  int k = std::min(static_cast<int>(usable.w * 0.85) / kShapeWidth,
                   static_cast<int>(usable.h * 0.85) / sh);
  k = std::max(k, 1);
  return Size{kShapeWidth * k, sh * k};
}

ColourTable build_colour_table(const std::array<uint8_t, 768>& dac, uint8_t pixel_mask) {
  ColourTable t;
  for (int i = 0; i < 256; ++i) {
    // The mask applies to the index, not the colour: 0x1F under mask 0x0F reads entry 15, at byte
    // 45.
    int e = (i & pixel_mask) * 3;
    t[i] = argb(widen6(dac[e]), widen6(dac[e + 1]), widen6(dac[e + 2]));
  }
  return t;
}

// The reference is to the cache's own table, which a later rebuild overwrites.
const ColourTable& ColourCache::get(const Pc& pc) {
  if (!valid_ || generation_ != pc.dac_generation()) {
    table_ = build_colour_table(pc.dac, pc.pixel_mask);
    generation_ = pc.dac_generation();
    valid_ = true;
    ++rebuilds_;
  }
  return table_;
}

void convert_frame(const Frame& frame, const ColourTable& table, uint32_t* out) {
  const uint8_t* src = frame.data();
  for (int i = 0; i < kFrameBytes; ++i) out[i] = table[src[i]];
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

void render_text_screen(const std::array<TextCell, 80 * 25>& cells, uint32_t* out) {
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      const TextCell& cell = cells[row * 80 + col];
      // Attribute 0x1F is white on blue; the top bit is ignored.
      uint32_t fg = cga_colour(cell.attr & 15), bg = cga_colour((cell.attr >> 4) & 7);
      const Glyph& glyph = glyph_for(cell.ch);
      for (int r = 0; r < 8; ++r) {
        uint32_t* dst = out + (row * 8 + r) * kTextPixelsWide + col * 8;
        for (int b = 0; b < 8; ++b) dst[b] = (glyph[r] & (0x80 >> b)) ? fg : bg;
      }
    }
  }
}

}  // namespace quobs::pc
