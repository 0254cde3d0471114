// Sprite images for tests and benchmarks that need pixels to draw.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

namespace quobs::testing {

// Fills an image slot with a w x h block of one colour, so that every put
// of it really writes its pixels.
template <size_t N>
void solid_image(std::array<uint8_t, N>& slot, int w, int h, uint8_t colour) {
  slot.fill(0);
  slot[0] = static_cast<uint8_t>((w * 8) & 0xFF);
  slot[1] = static_cast<uint8_t>((w * 8) >> 8);
  slot[2] = static_cast<uint8_t>(h);
  slot[3] = 0;
  std::fill(slot.begin() + 4, slot.begin() + 4 + w * h, colour);
}

}  // namespace quobs::testing
