// Drawing the playfield in its order.
#pragma once

#include "state/game.hpp"

namespace quobs {

// Swimmers with their water band, the rescue boat and its passengers,
// then the drifter pass.
void playfield_pass(Game& g);
// The quobs in flight, turned by their angles.
void draw_zavid(const Playfield& field, const ImageTables& images, Frame& back);

}  // namespace quobs
