// Frames and sprite images.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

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

// One sprite image as the rotated put draws it at each whole angle, kept
// from the first time that angle is drawn: a box around the centre holding
// the bytes the put writes, 0 where it writes none. Where the box's columns
// lie on the frame (so no pixel pair is dropped at a side edge), drawing
// the turned image again is a transparent put of the box, rows clipped at
// the top and bottom as the pairs are; elsewhere the image is drawn pixel
// by pixel. The turns are made again when the image's bytes change.
class SpriteTurns {
 public:
  // Draws as put_sprite_rotated(image, x, y, angle, dest) does.
  void put(SpriteImage image, int16_t x, int16_t y, int16_t angle, Frame& dest);

 private:
  // The part of one box row that holds written bytes.
  struct Span {
    int16_t first = 0, count = 0;
  };
  struct Turn {
    bool made = false;
    int16_t left = 0, top = 0;  // the box's top-left corner from the centre
    int16_t width = 0, height = 0;
    std::vector<uint8_t> pixels;  // width x height, row by row
    std::vector<Span> spans;      // one a row
  };
  const Turn& turn(SpriteImage image, size_t angle);

  std::vector<uint8_t> image_;  // the bytes the turns were made from
  std::vector<Turn> turns_;     // by angle, 0..359
};

// The three image tables cut from the sheet picture at start-up.
struct ImageTables {
  Table1<ImageSlot<16, 16>, 9> quob_images;     // looks 1..8, 9 the mouse pointer
  Table1<ImageSlot<36, 6>, 4> catcher_images;   // the catcher's animation
  Table1<ImageSlot<28, 10>, 8> drifter_images;  // 6 is the rescue boat
  // The quob images' turns, made as they are first drawn; they change
  // nothing that is drawn, so a table read as const still keeps them.
  mutable Table1<SpriteTurns, 9> quob_turns;
};

}  // namespace quobs
