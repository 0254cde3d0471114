// Swimmers and the rescue boat.
#pragma once

#include "state/game.hpp"

namespace quobs {

void update_rescue_boat(Game& g);
// Sets the boat's y from its bob phase.
void bob_rescue_boat(Game& g);
// Parks the boat in drifter slot 14 as at start-up.
void place_rescue_boat(Game& g);

}  // namespace quobs
