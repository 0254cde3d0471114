// Particles and drifters.
#pragma once

#include <cstdint>

#include "platform/frame.hpp"
#include "platform/numbers.hpp"
#include "state/playfield.hpp"
#include "state/session.hpp"

namespace quobs {

void add_particle(Playfield& field, Rng& rng, float x, float y, float vx, float vy, float ax,
                  float ay, int16_t colour, int16_t lifetime);
// Moves every particle and plots it into the back buffer.
void update_particles(Playfield& field, Frame& back);
// Two dust particles from the catcher's position before its move.
void emit_catcher_dust(Playfield& field, Rng& rng, const Catcher& catcher);
// The splash burst of 50 droplets at (x, y).
void emit_splash(Playfield& field, Rng& rng, float x, float y);
// Once per frame: maybe spawn a drifter.
void drifter_spawn_chance(Playfield& field, Rng& rng, const Session& s);
void spawn_drifter(Playfield& field, Rng& rng, int16_t kind);
// Moves, removes and draws the drifters of slots 1..14.
void drifter_pass(Playfield& field, const ImageTables& images, Frame& back);

}  // namespace quobs
