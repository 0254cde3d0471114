// The mouse layer over the driver: screen pixels in, half-pixel driver
// units out.
#pragma once

#include <cstdint>

#include "pc/pc.hpp"

namespace quobs {

struct MouseState {
  int16_t x = 0, y = 0, buttons = 0;
  bool touch = false;  // a finger's taps, not a mouse's buttons
};

// Watches the mouse through a wait for a key, for a click that stands in
// for the key: a button pressed and let go again. A button already held
// when the watch begins must be let go first, so the press that ended the
// screen before is not taken for one; and since the wait ends only once
// the button is up, the press does not reach whatever follows either.
class ClickWatch {
 public:
  explicit ClickWatch(pc::Pc& pc);
  // Reads the mouse once; true once a whole click has been seen.
  bool clicked(pc::Pc& pc);

 private:
  bool ready_ = false;  // the buttons have been up since the watch began
  bool down_ = false;   // a button went down after that
};

// Number of buttons 1..3, or 0 when no driver answered.
int16_t mouse_reset(pc::Pc& pc);
void mouse_set_limits(pc::Pc& pc, int16_t x_min, int16_t y_min, int16_t x_max, int16_t y_max);
MouseState mouse_read(pc::Pc& pc);

}  // namespace quobs
