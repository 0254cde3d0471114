// The drawing layer: sprite puts, frame and span copies, pixels, the
// retrace wait and the sine table.
#pragma once

#include <cstdint>
#include <span>

#include "engine/frame.hpp"

namespace quobs {

// Draws `image` with its top-left corner at (x, y), colour 0 transparent,
// clipped to the frame.
void put_sprite(SpriteImage image, int16_t x, int16_t y, Frame& dest);
// Draws `image` turned by `angle` degrees (0..359, clockwise on screen)
// about its centre, the centre at (x, y); every pixel is written twice side
// by side, and a pair that would leave the frame is dropped whole.
void put_sprite_rotated(SpriteImage image, int16_t x, int16_t y, int16_t angle, Frame& dest);
void copy_frame(const Frame& src, Frame& dest);
// Copies 4 * count bytes between the same kind of offsets; ranges that
// would leave either frame are cut at its end.
void copy_span(const Frame& src, int32_t src_offset, Frame& dest, int32_t dest_offset,
               int16_t count);
// Sets one pixel to the colour's low 8 bits. The callers clip; a pixel off
// the frame is dropped rather than written into the neighbouring row or
// past the end.
inline void plot_pixel(Frame& frame, int16_t x, int16_t y, int16_t colour) {
  plot_clipped(frame, Point{x, y}, static_cast<uint8_t>(colour & 0xFF));
}
// Waits for the start of the next vertical retrace, `count` times.
void wait_retrace(pc::Pc& pc, int16_t count);
// 128 x sin / cos of a whole angle in degrees, 0..359, rounded.
int16_t sine_lookup(int16_t angle);
int16_t cosine_lookup(int16_t angle);
// Copies the rectangle (x1, y1)..(x2, y2), corners included, of `screen`
// into a sprite image slot.
void grab_sprite(const Frame& screen, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                 std::span<uint8_t> slot);

}  // namespace quobs
