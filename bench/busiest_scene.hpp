// The busiest playfield a frame can meet, shared by the benchmarks: every
// quob in flight and tumbling, a full particle table, thirteen drifters,
// six swimmers and the rescue boat leaving with five passengers.
#pragma once

#include <array>
#include <cstdint>

#include "play/effects.hpp"
#include "state/game.hpp"

namespace quobs::bench {

// Fills the playfield's tables; the caller sets the mode and the catcher.
inline void fill_busiest_tables(Game& g) {
  for (int i = 1; i <= kQuobRecords; ++i) {
    g.playfield.quobs.at(i) = Quob{static_cast<float>(60 + 24 * i),
                                   40.0f + 5.0f * static_cast<float>(i),
                                   static_cast<int16_t>(1 + i % kQuobLooks),
                                   -0.7f,
                                   -0.5f,
                                   5,
                                   static_cast<int16_t>(37 * i % 360),
                                   1};
  }
  for (int i = 1; i <= kParticleRecords; ++i) g.playfield.particles.at(i) = Particle{};
  for (int i = 1; i <= kParticleRecords; ++i)
    add_particle(g.playfield, g.rng, 20.0f + 2.5f * static_cast<float>(i), 120.0f, 0.3f, -0.1f,
                 -0.04f, 0.01f, 33, 0);
  // The seagulls, planes and the bee in turn.
  constexpr DrifterKind kKinds[] = {DrifterKind::high_leftward, DrifterKind::high_rightward,
                                    DrifterKind::top_leftward, DrifterKind::top_rightward,
                                    DrifterKind::weaver};
  for (int i = 1; i <= 13; ++i) {
    g.playfield.drifters.at(i) = Drifter{static_cast<int16_t>(20 * i), static_cast<int16_t>(66 + i),
                                         (i % 2) ? int16_t{-1} : int16_t{1}, 0, kKinds[i % 5]};
  }
  for (int row = 1; row <= kSwimmerRows; ++row)
    g.playfield.swimmers.at(row) = Swimmer{static_cast<int16_t>(40 * row), 170, 2, 0};
  for (int seat = 1; seat <= kSeats; ++seat) g.playfield.seats.at(seat) = 3;
  g.playfield.boat.passenger_count = kSeats;
  g.playfield.boat.state =
      BoatState::leaving;  // leaving with a full deck: passengers drawn, nobody boards
  g.playfield.drifters.at(kBoatSlot) = Drifter{150, 170, 1, 0, DrifterKind::rescue_boat};
}

// The state a pass changes, kept so that each pass starts from the same
// scene and the scene never thins out.
struct Scene {
  Playfield playfield;
  int16_t catcher_x = 0, catcher_frame = 0, attract_target_x = 0;
  std::array<uint8_t, 768> dac{};

  void save(const Game& g) {
    playfield = g.playfield;
    catcher_x = g.catcher.catcher_x, catcher_frame = g.catcher.catcher_frame;
    attract_target_x = g.catcher.attract_target_x;
    dac = g.pc.dac;
  }
  void restore(Game& g) const {
    g.playfield = playfield;
    g.catcher.catcher_x = catcher_x, g.catcher.catcher_frame = catcher_frame;
    g.catcher.attract_target_x = attract_target_x;
    g.pc.dac = dac;
  }
};

}  // namespace quobs::bench
