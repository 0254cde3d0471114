// Every shipped wave can be won: a player who always stands under the next
// quob to come down plays each wave through the real frame loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "engine/data_files.hpp"
#include "hosts/headless/headless_host.hpp"
#include "menus/waves.hpp"
#include "shell/shell.hpp"
#include "state/game.hpp"
#include "support.hpp"

namespace quobs::testing {
namespace {

// The x at which quob q next comes down to the catcher's row, and in how
// many frames; frames is a large number when it never does.
struct Landing {
  int frames = 1 << 30;
  float x = 0;
};
Landing next_landing(const Quob& q, float gravity, int row) {
  float x = q.x, y = q.y, vy = q.vy;
  for (int f = 1; f < 2000; ++f) {
    x += q.vx;
    y += vy;
    vy += gravity;
    if (vy > 0 && y >= row - 2 * vy) return {f, x};
    if (x <= 0) break;  // home before it comes down
  }
  return {};
}

struct Result {
  bool exists = true, ended = false, won = false;
  int saved = 0;
  float seconds = 0;
};

Result play_wave(int n, uint32_t seed) {
  ScratchDir dir;
  for (const std::string_view name : data_files::shipped)
    std::filesystem::copy_file(shipped(std::string(name)), dir / name);
  hosts::HeadlessHost host;
  pc::Pc machine(host, pc::Dos(dir.str(), dir.str()));
  Game g(machine);
  g.rng.seed(seed);
  host.add_key(0.1, pc::Key{' ', 57});  // past the title
  host.stop_at(1200.0);
  startup(g);
  g.session.current_wave = static_cast<int16_t>(n);
  load_wave(g, g.session.current_wave);
  Result r;
  if (g.session.quob_limit == -1) {
    r.exists = false;
    return r;
  }
  g.session.saved_count = 0;
  g.session.jumped_count = 0;
  for (int i = 1; i <= kQuobRecords; ++i) g.playfield.quobs.at(i).active = 0;
  g.session.game_mode = MODE_WAVES;
  g.session.finish_phase = FinishPhase::playing;
  g.session.timer_start = machine.clock();
  const float start = machine.clock();
  while (machine.clock() - start < 900) {
    // Stand under the quob that comes down first; call a quob whenever
    // few are in the air.
    Landing best;
    int flying = 0;
    for (int i = 1; i <= kQuobRecords; ++i) {
      const Quob& q = g.playfield.quobs.at(i);
      if (!q.active) continue;
      ++flying;
      Landing l = next_landing(q, g.rules.gravity, g.catcher.ground_line);
      if (l.frames < best.frames) best = l;
    }
    int x =
        best.frames < (1 << 30) ? static_cast<int>(std::lround(best.x)) - 14 : g.catcher.catcher_x;
    uint16_t buttons = flying < 3 ? 1 : 0;
    host.add_mouse(host.now(), std::max(x, 0), 100, buttons);
    frame_pass(g);
    if (g.session.game_mode != MODE_WAVES) {
      r.ended = true;
      r.won = g.session.wave_outcome == WaveOutcome::won;
      break;
    }
  }
  r.saved = g.session.saved_count;
  r.seconds = machine.clock() - start;
  return r;
}

// A player with perfect reflexes still loses a quob now and then when two
// come down at once far apart; each wave must leave room for that, with
// every seed tried.
TEST(ShippedWaves, EveryWaveCanBeWon) {
  int waves = 0;
  for (int n = 1; waves == n - 1; ++n)
    for (uint32_t seed : {11u, 2024u, 77777u}) {
      Result r = play_wave(n, seed + static_cast<uint32_t>(n));
      if (!r.exists) break;
      if (seed == 11u) ++waves;
      EXPECT_TRUE(r.ended && r.won) << "wave " << n << ", seed " << seed << ": " << r.saved
                                    << " home after " << r.seconds << " s";
    }
  EXPECT_GE(waves, 15);
}

}  // namespace
}  // namespace quobs::testing
