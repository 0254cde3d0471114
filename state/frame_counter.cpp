#include "state/frame_counter.hpp"

namespace quobs {

int16_t count_frame(pc::Pc& pc, FrameCounter& fc, Session& s) {
  float now = pc.clock();
  if (fc.started == 0) {
    fc.second_start = now;
    fc.started = 1;
  }
  // The count resets every second, so it stays far below 32767.
  if (fc.count < 32767) ++fc.count;
  if (now - fc.second_start >= 1.0f) {
    fc.second_start = now;
    s.frame_rate = fc.count;
    fc.count = 0;
  }
  return s.frame_rate;
}

}  // namespace quobs
