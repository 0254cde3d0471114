// The catcher: its move each pass, its hop, and the quobs that bounce off it.
#pragma once

#include <cstdint>

#include "engine/numbers.hpp"
#include "pc/pc.hpp"
#include "state/playfield.hpp"
#include "state/session.hpp"

namespace quobs {

// Moves the catcher for this pass: in play to the mouse, in the menus at
// most 8 pixels towards attract_target_x (not at all while a challenge is
// held, so that the frozen scene stays as it was). A move steps the walking
// picture and throws dust from where the catcher stood.
void move_catcher(Catcher& catcher, Playfield& field, Rng& rng, const Session& s,
                  const Input& input);
// The hop a bounce starts: the catcher rises by catcher_vy, which grows by
// one each pass, until it lands on the ground line.
void hop_catcher(Catcher& catcher);
// In the menus the self-playing catcher heads for the last quob that is low
// enough to be worth catching.
void attract_steering(const Session& s, Catcher& catcher, const Quob& q);
// A quob falling on to the catcher bounces: 50 points, its fall turned
// upwards, its spin from the catcher's last move, two tones, and a hop.
void bounce(Session& s, Catcher& catcher, pc::Pc& pc, Quob& q);

}  // namespace quobs
