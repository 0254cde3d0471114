// The playfield tests' fixture: a HeadlessGame with a seeded random
// generator, the boat parked, and helpers for the tables.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "pc/headless_host.hpp"
#include "pc/pc.hpp"
#include "play/rescue.hpp"
#include "state/game.hpp"
#include "support/headless_game.hpp"
#include "support/images.hpp"
#include "support/scratch_dir.hpp"

namespace quobs::testing {

class PlayTest : public ::testing::Test {
 protected:
  PlayTest() {
    g.rng.seed(12345);
    place_rescue_boat(g.playfield);
  }

  Quob& quob(int i) { return g.playfield.quobs.at(i); }
  Drifter& boat() { return g.playfield.drifters.at(kBoatSlot); }
  uint8_t back(int x, int y) const { return (*g.back_buffer)[static_cast<size_t>(y * 320 + x)]; }

  // Puts an active quob where one step of motion (gravity 0) lands it at
  // (x, y) moving with (vx, vy).
  Quob& quob_arriving(int i, float x, float y, float vx, float vy) {
    g.rules.gravity = 0.0f;
    Quob& q = quob(i);
    q = Quob{};
    q.x = x - vx;
    q.y = y - vy;
    q.vx = vx;
    q.vy = vy;
    q.look = 3;
    q.spin = 1;
    q.active = 1;
    return q;
  }

  std::vector<float> tone_frequencies() const {
    std::vector<float> f;
    for (const auto& t : host.tones) f.push_back(t.frequency);
    return f;
  }

  int particles_in_use() {
    int n = 0;
    for (int i = 1; i <= kParticleRecords; ++i) n += g.playfield.particles.at(i).colour != 0;
    return n;
  }

  HeadlessGame headless{"quobs-play"};
  ScratchDir& scratch = headless.scratch;
  pc::HeadlessHost& host = headless.host;
  pc::Pc& machine = headless.machine;
  Game& g = headless.game;
};

}  // namespace quobs::testing
