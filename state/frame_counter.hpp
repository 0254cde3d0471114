// The frame-rate counter: the frame loop and the loops of the text entry
// and the key waits count their frames with it.
#pragma once

#include <cstdint>

namespace quobs {

struct FrameCounter {
  int16_t count = 0;       // frames counted in the second under way
  float second_start = 0;  // the PC's clock when that second began
  int16_t started = 0;     // 1 once the first frame has been counted
};

}  // namespace quobs
