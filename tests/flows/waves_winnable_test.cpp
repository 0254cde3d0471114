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
#include "flows/human.hpp"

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

// The wins of the three players over seeds 1 to QUOBS_WIN_SEEDS (3 unless
// set). The full table of docs/data.md comes from `./quobs wins`, which
// runs this test with 20 seeds and QUOBS_WIN_TABLE naming the file for the
// table. With 20 seeds or more every wave is held to its targets; with
// fewer, a wave's count is too coarse for that, and the targets are held
// over all waves together.
TEST(HumanPlayers, WinTheWavesAlongARisingCurve) {
  const std::vector<ShippedWave> waves = shipped_waves();
  if (waves.empty()) GTEST_FAIL() << "game data not built in " << QUOBS_DATA_DIR;
  int seeds = 3;
  if (const char* n = std::getenv("QUOBS_WIN_SEEDS")) seeds = std::atoi(n);
  ASSERT_GE(seeds, 1);
  const WinTable table =
      win_table(QUOBS_DATA_DIR, waves, seeds, std::max(1u, std::thread::hardware_concurrency()));
  const std::string text = markdown(table);
  std::printf("%s", text.c_str());
  if (const char* file = std::getenv("QUOBS_WIN_TABLE")) std::ofstream(file) << text;
  EXPECT_EQ(table.unfinished, 0);

  // Wins wanted, in 20 games: casual in waves 1 to 5, good and expert in
  // every wave; and good's count rises by at most 3 from a wave to the next.
  constexpr int kCasualFirstFive = 16, kGood = 5, kExpert = 10, kMostRise = 3;
  const auto& [casual, good, expert] = table.wins;
  if (seeds >= 20) {
    for (size_t w = 0; w < waves.size(); ++w) {
      SCOPED_TRACE("wave " + std::to_string(waves[w].number));
      if (waves[w].number <= 5) {
        EXPECT_GE(casual[w] * 20, kCasualFirstFive * seeds);
      }
      EXPECT_GE(good[w] * 20, kGood * seeds);
      EXPECT_GE(expert[w] * 20, kExpert * seeds);
      if (w > 0) {
        EXPECT_LE((good[w] - good[w - 1]) * 20, kMostRise * seeds);
      }
    }
    return;
  }
  int casual_first = 0, first = 0, good_all = 0, expert_all = 0;
  for (size_t w = 0; w < waves.size(); ++w) {
    if (waves[w].number <= 5) casual_first += casual[w], ++first;
    good_all += good[w];
    expert_all += expert[w];
  }
  const int games = static_cast<int>(waves.size()) * seeds;
  EXPECT_GE(casual_first * 20, kCasualFirstFive * first * seeds);
  EXPECT_GE(good_all * 20, kGood * games);
  EXPECT_GE(expert_all * 20, kExpert * games);
}

}  // namespace
}  // namespace quobs::testing
