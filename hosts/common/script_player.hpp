// Input given in advance, stamped with the emulated PC's clock: each event
// reaches the PC at the first input poll at or after its time. The headless
// host plays its script this way, and the window host plays a recorded game
// the same way, so both see the same game.
#pragma once

#include <cstdint>
#include <vector>

#include "pc/pc.hpp"

namespace quobs::hosts {

struct ScriptEvent {
  enum class Kind : uint8_t { mouse, key };
  double time = 0;  // seconds of emulated time
  Kind kind = Kind::mouse;
  int x = 0, y = 0;  // mouse position in screen pixels
  uint16_t buttons = 0;
  bool touch = false;  // the pointer is a finger: its presses are taps
  pc::Key key;
};

class ScriptPlayer {
 public:
  // Events must be added in time order (equal times keep their order).
  void add(const ScriptEvent& e) { events_.push_back(e); }
  // Hands the PC every event due by `now`.
  void deliver(pc::Pc& pc, double now) {
    while (next_ < events_.size() && events_[next_].time <= now) {
      const ScriptEvent& e = events_[next_++];
      if (e.kind == ScriptEvent::Kind::mouse) {
        pc.mouse_move_to_pixel(e.x, e.y);
        pc.set_mouse_buttons(e.buttons);
        pc.set_mouse_touch(e.touch);
      } else {
        pc.push_key(e.key);
      }
    }
  }

 private:
  std::vector<ScriptEvent> events_;
  size_t next_ = 0;
};

}  // namespace quobs::hosts
