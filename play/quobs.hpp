// Quobs: launching, flight, bounces, splashes, homecomings and scoring.
#pragma once

#include <cstdint>

#include "engine/numbers.hpp"
#include "pc/pc.hpp"
#include "state/playfield.hpp"
#include "state/session.hpp"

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
// The click launch (a button held in `input`, a second of the PC's clock
// `now` after the last), then the random launch (the session's frame rate
// times the rules' jump interval).
void launch_triggers(Playfield& field, Rng& rng, Session& s, const Rules& rules, const Input& input,
                     float now);
// Moves every quob a frame: motion under the rules' gravity, boarding the
// boat, the self-playing catcher's target, bounces on the catcher, splashes
// and homecomings, each with its tones on the PC's speaker. With none in
// flight, a limited game whose quobs are all launched is over.
void update_quobs(Playfield& field, Rng& rng, Session& s, Catcher& catcher, const Rules& rules,
                  pc::Pc& pc);
// Points count in the modes that keep score.
void add_score(Session& s, int16_t points);

}  // namespace quobs
