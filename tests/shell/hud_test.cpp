// The heads-up display in each mode, and the ticks of the last seconds.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "shell/shell.hpp"
#include "shell_fixture.hpp"

namespace quobs {
namespace {

using testing::compose;
using testing::TextAt;
using HudTest = testing::ShellTest;

// One state of the session and the texts draw_hud must draw for it, none meaning an untouched
// buffer.
struct HudCase {
  const char* name;
  Mode mode;
  // Zero stands for a limit that is not set. With a time limit the first line counts quobs saved,
  // and a quob limit then moves to the second line.
  int16_t quob_limit, home_target, time_limit;
  // The time left is shown in whole seconds, rounded down: 60 - 50.5 = 9.5 shows as 9.
  float elapsed;
  // The pieces of the first line follow each other at 8 pixels a character: " 7" at 1 ends at 17,
  // and the 16 characters after it end at 145.
  std::vector<TextAt> texts;
};

TEST_F(HudTest, HeadsUpDisplayPerMode) {
  // score 1250, saved 3, jumped 7 throughout.
  const HudCase cases[] = {
      {"menus", MODE_MENU, 15, 10, 60, 0, {}},
      {"practise", MODE_PRACTISE, 0, 0, 0, 0, {{1, 1, "Practise mode", 15}}},
      {"challenge",
       MODE_CHALLENGE,
       15,
       0,
       0,
       0,
       {{1, 189, "Score: 1250", 208},
        {1, 1, " 7", 240},
        {17, 1, " quobs jumped of", 15},
        {145, 1, " 15", 240},
        {1, 10, "Zavid saved=", 15},
        {96, 10, " 3", 240}}},
      {"wave with only a home target",
       MODE_WAVES,
       0,
       10,
       0,
       0,
       {{1, 189, "Score: 1250", 208}, {1, 1, " 3 / 10", 240}}},
      {"wave with a quob limit",
       MODE_WAVES,
       20,
       10,
       0,
       0,
       {{1, 189, "Score: 1250", 208},
        {1, 1, " 7", 240},
        {17, 1, " quobs jumped of", 15},
        {145, 1, " 20", 240},
        {1, 10, "Zavid saved=", 15},
        {96, 10, " 3", 240}}},
      {"time trial in its last seconds",
       MODE_TIME_TRIAL,
       0,
       10,
       60,
       50.5f,
       {{1, 189, "Score: 1250", 208},
        {1, 1, " 3", 240},
        {17, 1, " quobs saved of", 15},
        {137, 1, " 10", 240},
        {161, 1, " : Time left =", 15},
        {273, 1, " 9", 40}}},
      {"timed wave with a quob limit",
       MODE_WAVES,
       20,
       10,
       60,
       20,
       {{1, 189, "Score: 1250", 208},
        {1, 1, " 3", 240},
        {17, 1, " quobs saved of", 15},
        {137, 1, " 10", 240},
        {161, 1, " : Time left =", 15},
        {273, 1, " 40", 240},
        {1, 10, "Zavid jumped:", 16},
        {96, 10, " 7 / 20", 240}}},
  };
  for (const HudCase& c : cases) {
    SCOPED_TRACE(c.name);
    Game& game = g();
    // The buffer is shared by all the cases, so what the last one drew has to go before the next.
    game.back_buffer->fill(0);
    game.session.game_mode = c.mode;
    game.session.quob_limit = c.quob_limit;
    game.session.home_target = c.home_target;
    game.session.time_limit = c.time_limit;
    game.session.elapsed_time = c.elapsed;
    game.session.score = 1250;
    game.session.saved_count = 3;
    game.session.jumped_count = 7;
    draw_hud(game);
    // The whole frame is compared, so a stray text fails as surely as a missing one.
    EXPECT_EQ(*game.back_buffer, compose(Frame{}, c.texts));
  }
}

TEST_F(HudTest, LastTenSecondsTickOncePerSecond) {
  Game& game = g();
  game.session.game_mode = MODE_TIME_TRIAL;
  game.session.time_limit = 60;
  // Starting from 60 makes the first pass, with 10 left, a change of second too; its silence shows
  // that ticks begin below 10.
  game.outcome.last_seconds_left = 60;
  // elapsed time per pass, and whether a tick sounds in that pass.
  const std::pair<float, bool> passes[] = {
      {49.5f, false},  // 10 left: no tick
      {50.2f, true},   // 9
      {50.9f, false},  // still 9
      {51.0f, false},  // 9 exactly
      {51.5f, true},   // 8
      {59.5f, true},   // 0
  };
  // The passes build on each other: draw_hud ticks when the whole seconds left differ from the
  // pass before, so their order matters. The last one drops from 8 to 0 and still ticks once.
  for (const auto& [elapsed, ticks] : passes) {
    SCOPED_TRACE(elapsed);
    host.tones.clear();
    game.session.elapsed_time = elapsed;
    draw_hud(game);
    const std::vector<std::pair<float, float>> tick = {{1000, 1}};
    EXPECT_EQ(tones(), ticks ? tick : decltype(tick){});
    // The count is kept even in a silent pass: 50.9 leaves 9.1 and 51.0 leaves 9, both counted as
    // 9.
    EXPECT_EQ(game.outcome.seconds_left, floor_to_int16(60 - elapsed));
  }
}

}  // namespace
}  // namespace quobs
