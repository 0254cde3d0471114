// Every wave of the shipped wave file, played from its wave code: the
// autopilot wins each one, and players with a person's reactions win them
// along a rising curve of difficulty.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "flows/flow_fixture.hpp"
#include "support/human.hpp"

namespace quobs::testing {
namespace {

class EveryWave : public FlowTest, public ::testing::WithParamInterface<ShippedWave> {};

TEST_P(EveryWave, IsWonByTheAutopilot) {
  const ShippedWave wave = GetParam();
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(enter_wave_code(wave.code));
  ASSERT_EQ(g().menu.menu_id, menus::briefing);
  ASSERT_EQ(g().session.current_wave, wave.number);
  ASSERT_TRUE(d().choose(6));
  ASSERT_EQ(g().session.game_mode, MODE_WAVES);
  const double start_ms = d().now_ms();
  ASSERT_TRUE(play_wave());
  const double seconds = (d().now_ms() - start_ms) / 1000;
  std::printf("wave %2d: %s, score %d, saved %d of %d needed, %d jumped, %.1f s\n", wave.number,
              g().session.wave_outcome == WaveOutcome::won ? "won " : "LOST",
              static_cast<int>(g().session.score), g().session.saved_count, g().session.home_target,
              g().session.jumped_count, seconds);
  RecordProperty("score", static_cast<int>(g().session.score));
  RecordProperty("seconds", static_cast<int>(seconds));
  EXPECT_EQ(g().session.wave_outcome, WaveOutcome::won)
      << g().menu.table.text(menus::outcome, 0) << " / " << g().menu.table.text(menus::outcome, 1);
  EXPECT_EQ(g().menu.menu_id, menus::outcome);
}

INSTANTIATE_TEST_SUITE_P(Shipped, EveryWave, ::testing::ValuesIn(shipped_waves()),
                         [](const auto& info) {
                           return "Wave" + std::to_string(info.param.number);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EveryWave);

// The wins of the nine players over QUOBS_WIN_SEEDS seeds (10 unless set)
// from QUOBS_WIN_FIRST_SEED on (1 unless set), on QUOBS_WIN_THREADS threads
// (every core unless set). The table of
// docs/data.md comes from `./quobs wins`, which runs this test with 50
// seeds and QUOBS_WIN_TABLE naming the file for the table. With 50 seeds
// or more every target of the curve holds; with fewer, a wave's share is
// too coarse for that, and the test holds the curve's shape over groups of
// waves instead.
TEST(HumanPlayers, WinTheWavesAlongARisingCurve) {
  const std::vector<ShippedWave> waves = shipped_waves();
  if (waves.empty()) GTEST_FAIL() << "game data not built in " << QUOBS_DATA_DIR;
  int seeds = 10;
  if (const char* n = std::getenv("QUOBS_WIN_SEEDS")) seeds = std::atoi(n);
  ASSERT_GE(seeds, 1);
  long first = 1;
  if (const char* n = std::getenv("QUOBS_WIN_FIRST_SEED")) first = std::atol(n);
  ASSERT_GE(first, 1);
  unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  if (const char* n = std::getenv("QUOBS_WIN_THREADS")) threads = std::max(1, std::atoi(n));
  const WinTable table =
      win_table(QUOBS_DATA_DIR, waves, seeds, threads, {}, static_cast<uint32_t>(first));
  const std::string text = markdown(table);
  std::printf("%s", text.c_str());
  if (const char* file = std::getenv("QUOBS_WIN_TABLE")) std::ofstream(file) << text;
  EXPECT_EQ(table.unfinished, 0);

  if (seeds >= 50) {
    for (const std::string& miss : missed_targets(table)) ADD_FAILURE() << miss;
    return;
  }
  // Over a few seeds: casual wins most games of the first three waves, every
  // player wins more of the first half of the waves than of the second,
  // and the last three waves are lost and won by good and expert alike.
  const size_t count = waves.size(), half = count / 2;
  for (size_t p = 0; p < kPlayers.size(); ++p) {
    SCOPED_TRACE(kPlayers[p].name());
    auto wins = [&](size_t from, size_t to) {
      int n = 0;
      for (size_t w = from; w < to; ++w) n += table.wins[p][w];
      return n;
    };
    EXPECT_GT(wins(0, half), wins(count - half, count));
    const std::string_view profile = kPlayers[p].profile.name;
    if (profile == kCasual.name) {
      EXPECT_GE(wins(0, 3) * 100, 80 * 3 * seeds);
    } else {
      EXPECT_GT(wins(count - 3, count), 0);
      EXPECT_LT(wins(count - 3, count), 3 * seeds);
    }
  }
}

}  // namespace
}  // namespace quobs::testing
