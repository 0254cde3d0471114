// Bitmap text, text entry and key waits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/frame.hpp"
#include "pc/pc.hpp"
#include "state/frame_counter.hpp"
#include "state/session.hpp"

namespace quobs {

// Draws `text` in the 8 x 8 font with its top-left at (x, y); pixel row r
// of every cell takes colour (colour + r) mod 256. Clipped to the frame.
void draw_text(Frame& target, int16_t x, int16_t y, std::string_view text, int16_t colour);
// The same, testing every pixel against the frame's edges: what draw_text
// does for text that does not lie wholly on the frame.
void draw_text_clipped(Frame& target, int16_t x, int16_t y, std::string_view text, int16_t colour);
// Reads a name typed on the screen at (x, y), up to max_length (1..13)
// characters, until Enter. Each frame of its own loop is counted with
// count_frame, as the frame loop counts its passes.
std::string enter_text(pc::Pc& pc, FrameCounter& fc, Session& s, int16_t x, int16_t y,
                       int16_t max_length);
// What a press is taken to be: a key, a mouse button held, a click (a
// button pressed and let go, see ClickWatch), or any of them.
struct Accept {
  bool keys = false;
  bool buttons = false;
  bool clicks = false;
};
// Looks once: whether a press of the kinds accepted is there. A waiting key
// is taken from the buffer even when keys are not accepted.
bool poll_for_press(pc::Pc& pc, Accept accept);
// Waits for a press of the kinds accepted, counting the frames it waits;
// keys that are not accepted are taken and dropped. A click ends the wait
// when the button comes up.
void wait_for_press(pc::Pc& pc, FrameCounter& fc, Session& s, Accept accept);

}  // namespace quobs
