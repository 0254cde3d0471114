// What the play tests share. Each test builds only the parts of the state
// the function under test takes, not a whole game: a playfield with the
// rescue boat parked as at start-up, random numbers from a fixed seed, and
// whatever else that function reads or writes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/frame.hpp"
#include "engine/numbers.hpp"
#include "play/rescue.hpp"
#include "state/playfield.hpp"
#include "support/images.hpp"

namespace quobs::testing {

inline Playfield parked_playfield() {
  Playfield field;
  place_rescue_boat(field);
  return field;
}

inline Rng seeded_rng() {
  Rng rng;
  rng.seed(12345);
  return rng;
}

inline uint8_t pixel(const Frame& frame, int x, int y) { return frame[frame_offset({x, y})]; }

inline int particles_in_use(const Playfield& field) {
  int n = 0;
  for (int i = 1; i <= kParticleRecords; ++i) n += field.particles.at(i).colour != 0;
  return n;
}

}  // namespace quobs::testing
