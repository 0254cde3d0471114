// Quobs: launching, flight, bounces, splashes, homecomings and scoring.
#pragma once

#include <cstdint>

#include "state/game.hpp"

namespace quobs {

struct LaunchParameters {
  int16_t x = 300, y = 23, look = 1;
  float vx = -0.5f, vy = -1.3f;
  int16_t spin = 1;
};

// Fresh launch parameters; draws the random numbers for vx, look and spin
// in that order.
LaunchParameters random_launch_parameters(Rng& rng);
// Takes the first free quob record, unless a limited game has launched all
// its quobs.
void launch_quob(Session& s, Playfield& field, int16_t x, int16_t y, int16_t look, float vx,
                 float vy, int16_t spin);
// The click launch, then the random launch. Takes the game: it reads the
// mouse and the clock, the rules and the rng, and launches into the session.
void launch_triggers(Game& g);
// Moves every quob a frame. Takes the game: a quob's step reaches the rules,
// catcher, playfield, session, rng and the speaker.
void update_zavid(Game& g);
// Points count in the modes that keep score.
void add_score(Session& s, int16_t points);

}  // namespace quobs
