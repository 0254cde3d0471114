// The playfield's part of each pass, in the game's order: the swimmers bob
// and are drawn, the rescue boat takes its step and its passengers are
// drawn, then the drifters move and are drawn; the quobs are drawn later.
#pragma once

#include <cstdint>

#include "engine/frame.hpp"
#include "state/playfield.hpp"

namespace quobs {

// Advances each swimmer's bob and draws it with its water band (copied
// from `background`), steps the rescue boat, draws its passengers, then
// moves, removes and draws the drifters, all into `back`. The order is
// the game's: the passengers stand where the boat was before it moved.
void step_and_draw_playfield(Playfield& field, int16_t frame_rate, const ImageTables& images,
                             const Frame& background, Frame& back);
// The quobs in flight, turned by their angles.
void draw_quobs(const Playfield& field, const ImageTables& images, Frame& back);

}  // namespace quobs
