// Swimmers and the rescue boat.
#pragma once

#include <cstdint>

#include "state/playfield.hpp"

namespace quobs {

// The boat answers to the swimmers and the seats; boarding takes a
// second of frames at the measured frame rate.
void update_rescue_boat(Playfield& p, int16_t frame_rate);
// Sets the boat's y from its bob phase.
void bob_rescue_boat(Playfield& p);
// Parks the boat in drifter slot 14 as at start-up.
void place_rescue_boat(Playfield& p);

}  // namespace quobs
