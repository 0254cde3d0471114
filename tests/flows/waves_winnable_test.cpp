// Every wave of the shipped wave file, played by the autopilot from its
// wave code to a win.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "flows/flow_fixture.hpp"

namespace quobs::flows {
namespace {

class EveryWave : public FlowTest, public ::testing::WithParamInterface<ShippedWave> {};

TEST_P(EveryWave, IsWonByTheAutopilot) {
  const ShippedWave wave = GetParam();
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(enter_wave_code(wave.code));
  ASSERT_EQ(g().menu_id, menus::briefing);
  ASSERT_EQ(g().current_wave, wave.number);
  ASSERT_TRUE(d().choose(6));
  ASSERT_EQ(g().game_mode, MODE_WAVES);
  const double start_ms = d().now_ms();
  ASSERT_TRUE(play_wave());
  const double seconds = (d().now_ms() - start_ms) / 1000;
  std::printf("wave %2d: %s, score %d, saved %d of %d needed, %d jumped, %.1f s\n", wave.number,
              g().wave_outcome == 1 ? "won " : "LOST", static_cast<int>(g().score), g().saved_count,
              g().home_target, g().jumped_count, seconds);
  RecordProperty("score", static_cast<int>(g().score));
  RecordProperty("seconds", static_cast<int>(seconds));
  EXPECT_EQ(g().wave_outcome, 1) << g().menu.text(menus::outcome, 0) << " / "
                                 << g().menu.text(menus::outcome, 1);
  EXPECT_EQ(g().menu_id, menus::outcome);
}

INSTANTIATE_TEST_SUITE_P(Shipped, EveryWave, ::testing::ValuesIn(shipped_waves()),
                         [](const auto& info) {
                           return "Wave" + std::to_string(info.param.number);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EveryWave);

}  // namespace
}  // namespace quobs::flows
