// The mouse layer over the driver: screen pixels in, half-pixel driver
// units out.
#pragma once

#include <cstdint>

#include "pc/pc.hpp"

namespace quobs {

struct MouseState {
  int16_t x = 0, y = 0, buttons = 0;
};

// Number of buttons 1..3, or 0 when no driver answered.
int16_t mouse_reset(pc::Pc& pc);
void mouse_set_limits(pc::Pc& pc, int16_t x_min, int16_t y_min, int16_t x_max, int16_t y_max);
MouseState mouse_read(pc::Pc& pc);

}  // namespace quobs
