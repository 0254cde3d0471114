// The frame-rate counter: the frame loop and the loops of the text entry
// and the key waits count their frames with it.
#pragma once

#include <cstdint>

#include "pc/pc.hpp"
#include "state/session.hpp"

namespace quobs {

struct FrameCounter {
  int16_t count = 0;       // frames counted in the second under way
  float second_start = 0;  // the PC's clock when that second began
  int16_t started = 0;     // 1 once the first frame has been counted
};

// Counts one frame at the PC's clock and returns the frames of the last
// whole second, which it also stores as the session's frame rate.
int16_t count_frame(pc::Pc& pc, FrameCounter& fc, Session& s);

}  // namespace quobs
