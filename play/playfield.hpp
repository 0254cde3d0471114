// Drawing the playfield in its order.
#pragma once

#include <cstdint>

#include "engine/frame.hpp"
#include "state/playfield.hpp"

namespace quobs {

// Swimmers with their water band, the rescue boat and its passengers,
// then the drifter pass, into `back`; the water bands are copied from
// `background`.
void playfield_pass(Playfield& field, int16_t frame_rate, const ImageTables& images,
                    const Frame& background, Frame& back);
// The quobs in flight, turned by their angles.
void draw_zavid(const Playfield& field, const ImageTables& images, Frame& back);

}  // namespace quobs
