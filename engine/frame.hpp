// Frames and sprite images.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/table.hpp"
#include "pc/pc.hpp"

namespace quobs {

using pc::Frame;
constexpr int kScreenWidth = pc::kScreenWidth;
constexpr int kScreenHeight = pc::kScreenHeight;

// A sprite image slot: a 16-bit little-endian width in bits (pixel width
// x 8), a 16-bit height, then the pixel rows. Colour 0 is transparent.
template <int W, int H>
using ImageSlot = std::array<uint8_t, 4 + W * H>;

using SpriteImage = std::span<const uint8_t>;

// A pixel position on the screen or off it.
struct Point {
  int x = 0, y = 0;
};

// A rectangle of pixels, corners included: x..x + width - 1 across.
struct Rect {
  int x = 0, y = 0, width = 0, height = 0;

  // From two corners, both included.
  static constexpr Rect corners(Point a, Point b) {
    return {a.x, a.y, b.x - a.x + 1, b.y - a.y + 1};
  }
  constexpr bool contains(Point p) const {
    return p.x >= x && p.x < x + width && p.y >= y && p.y < y + height;
  }
};

constexpr Rect kFrameRect{0, 0, kScreenWidth, kScreenHeight};

// The one test of whether a pixel lies on the frame: every clipped plot
// goes through it.
constexpr bool on_frame(Point p) { return kFrameRect.contains(p); }

// The pixel's byte in the frame; only for a point on the frame.
constexpr size_t frame_offset(Point p) { return static_cast<size_t>(p.y * kScreenWidth + p.x); }

// Sets one pixel; a pixel off the frame is dropped.
inline void plot_clipped(Frame& frame, Point p, uint8_t colour) {
  if (on_frame(p)) frame[frame_offset(p)] = colour;
}

// The three image tables cut from the sheet picture at start-up.
struct ImageTables {
  Table1<ImageSlot<16, 16>, 9> quob_images;     // looks 1..8, 9 the mouse pointer
  Table1<ImageSlot<36, 6>, 4> catcher_images;   // the catcher's animation
  Table1<ImageSlot<28, 10>, 8> drifter_images;  // 6 is the rescue boat
};

}  // namespace quobs
