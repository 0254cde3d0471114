// Frames and sprite images.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pc/pc.hpp"
#include "platform/table.hpp"

namespace quobs {

using pc::Frame;
constexpr int kScreenWidth = pc::kScreenWidth;
constexpr int kScreenHeight = pc::kScreenHeight;

// A sprite image slot: a 16-bit little-endian width in bits (pixel width
// x 8), a 16-bit height, then the pixel rows. Colour 0 is transparent.
template <int W, int H>
using ImageSlot = std::array<uint8_t, 4 + W * H>;

using SpriteImage = std::span<const uint8_t>;

// The three image tables cut from the sheet picture at start-up.
struct ImageTables {
  Table1<ImageSlot<16, 16>, 9> quob_images;     // looks 1..8, 9 the mouse pointer
  Table1<ImageSlot<36, 6>, 4> catcher_images;   // the catcher's animation
  Table1<ImageSlot<28, 10>, 8> drifter_images;  // 6 is the rescue boat
};

}  // namespace quobs
