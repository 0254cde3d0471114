// Particles and drifters.
#pragma once

#include <cstdint>

#include "engine/frame.hpp"
#include "engine/numbers.hpp"
#include "state/playfield.hpp"
#include "state/session.hpp"

namespace quobs {

void add_particle(Playfield& field, Rng& rng, float x, float y, float vx, float vy, float ax,
                  float ay, int16_t colour, int16_t lifetime);
// Moves every particle and plots it into the back buffer.
void move_and_plot_particles(Playfield& field, Frame& back);
// Two dust particles from the catcher's position before its move.
void emit_catcher_dust(Playfield& field, Rng& rng, const Catcher& catcher);
// The splash burst of 50 droplets at (x, y).
void emit_splash(Playfield& field, Rng& rng, float x, float y);
// What a new drifter is, before its side is drawn: each family comes in
// from the right or the left as one of its kinds.
enum class DrifterFamily : int16_t {
  seagulls = 1,  // high_leftward, high_rightward
  planes = 2,    // top_leftward, top_rightward
  bee = 3,       // the weaver, either way
  ducks = 4,     // low_leftward, low_rightward
};

// Once per frame: maybe spawn a drifter of a family drawn at random.
void drifter_spawn_chance(Playfield& field, Rng& rng, const Session& s);
// A drifter of the family in the first free slot of 1..13; none while all
// are taken.
void spawn_drifter(Playfield& field, Rng& rng, DrifterFamily family);
// Moves, removes and draws the drifters of slots 1..14.
void move_and_draw_drifters(Playfield& field, const ImageTables& images, Frame& back);

}  // namespace quobs
