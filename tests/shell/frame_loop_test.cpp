// Passes of the frame loop: the catcher, the playfield-live rule, menu
// choices inside a pass, and ESC.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/shell.hpp"
#include "shell_fixture.hpp"

namespace quobs {
namespace {

using testing::ShellTest;

class FrameLoopTest : public ShellTest {
 protected:
  // Sets the buttons on each call, so a call without them also releases a button held before.
  void mouse_at(int x, int y, uint16_t buttons = 0) {
    machine().mouse_move_to_pixel(x, y);
    machine().set_mouse_buttons(buttons);
  }
  // Live particles with x in [from, to).
  int dust_between(float from, float to) {
    int n = 0;
    // A colour of 0 marks a record that is not in use.
    for (const Particle& p : g().playfield.particles.records)
      n += p.colour != 0 && p.x >= from && p.x < to;
    return n;
  }
  // 27 is the ASCII code of Escape and 1 its scan code.
  void press_escape() { press_key(27, 1); }
};

TEST_F(FrameLoopTest, InPlayTheCatcherJumpsToTheMouseAndThrowsDust) {
  Game& game = g();
  game.session.game_mode = MODE_PRACTISE;
  game.rules.jump_interval = 0;

  mouse_at(200, 100);
  frame_pass(game);
  EXPECT_EQ(game.catcher.catcher_x, 200);
  EXPECT_EQ(game.catcher.last_catcher_move, 200);
  EXPECT_EQ(game.catcher.catcher_frame, 4);  // moving right steps the animation back
  // The catcher stood at 0, and dust rises near 5 and 32 pixels to the right of the old place. The
  // jump from 200 to 100 below gives the same offsets, near 205 and 232.
  EXPECT_EQ(dust_between(4, 6), 1);          // thrown up from where the catcher stood
  EXPECT_EQ(dust_between(31, 33), 1);

  mouse_at(100, 100);
  frame_pass(game);
  EXPECT_EQ(game.catcher.catcher_x, 100);
  EXPECT_EQ(game.catcher.last_catcher_move, -100);
  EXPECT_EQ(game.catcher.catcher_frame, 1);  // moving left steps it forwards, wrapping
  EXPECT_EQ(dust_between(204, 206), 1);
  EXPECT_EQ(dust_between(231, 233), 1);

  // Dust already in the air outlives the next pass, so an equal count means that none was added.
  const int before = dust_between(0, 319);
  frame_pass(game);  // standing still throws no dust and keeps the last move
  EXPECT_EQ(dust_between(0, 319), before);
  EXPECT_EQ(game.catcher.last_catcher_move, -100);
  EXPECT_EQ(game.catcher.catcher_frame, 1);
}

TEST_F(FrameLoopTest, AttractCatcherStepsEightPixelsTowardsItsTarget) {
  Game& game = g();
  std::vector<int> xs, frames;
  for (int i = 0; i < 40; ++i) {
    frame_pass(game);
    xs.push_back(game.catcher.catcher_x);
    frames.push_back(game.catcher.catcher_frame);
  }
  // No quob in the air: the target is 270, and the catcher stops within 8.
  EXPECT_EQ(game.catcher.attract_target_x, 270);
  // The first pass still steers for the old target: the quobs are updated
  // after the catcher has moved.
  for (int i = 0; i < 40; ++i) EXPECT_EQ(xs[i], std::min(8 * i, 264)) << i;
  // The frame counts down and wraps from 1 to 4. It is already at 4 after the first pass, when the
  // catcher is still at 0.
  EXPECT_EQ((std::vector<int>(frames.begin(), frames.begin() + 5)),
            (std::vector<int>{4, 3, 2, 1, 4}));
}

TEST_F(FrameLoopTest, PlayfieldLiveRuleFreezesHeldGames) {
  struct Case {
    const char* name;
    Mode resume_mode;
    WaveOutcome wave_outcome;
    bool moves;
  };
  // A held challenge, time trial or wave freezes the quobs so that it can be resumed where it
  // stood. Held practise does not, nor does a wave whose outcome is already decided.
  const Case cases[] = {
      {"nothing held", MODE_NONE, WaveOutcome::none, true},
      {"held practise", MODE_PRACTISE, WaveOutcome::none, true},
      {"held challenge", MODE_CHALLENGE, WaveOutcome::none, false},
      {"held time trial", MODE_TIME_TRIAL, WaveOutcome::none, false},
      {"held wave", MODE_WAVES, WaveOutcome::none, false},
      {"finished wave", MODE_WAVES, WaveOutcome::won, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game& game = g();
    game.session.game_mode = MODE_MENU;
    game.session.resume_mode = c.resume_mode;
    game.session.wave_outcome = c.wave_outcome;
    // The target lies to the left, so a catcher that is free to move takes one step of 8, from 100
    // to 92. It does so even over a held time trial or wave, where only the quobs stand still.
    game.catcher.catcher_x = 100;
    game.catcher.attract_target_x = 20;
    Quob& q = game.playfield.quobs.at(1);
    q = Quob{};
    // The quob is set up afresh for each case, because all cases share one game; its sideways
    // speed makes any update show in x.
    q.x = 200, q.y = 50, q.vx = -1, q.look = 1, q.active = 1;
    frame_pass(game);
    EXPECT_EQ(q.x != 200, c.moves);
    // A held challenge keeps the catcher where it stood.
    EXPECT_EQ(game.catcher.catcher_x, c.resume_mode == MODE_CHALLENGE ? 100 : 92);
  }
}

TEST_F(FrameLoopTest, CatcherHopFallsBackToTheGround) {
  Game& game = g();
  game.session.game_mode = MODE_PRACTISE;
  game.catcher.catcher_vy = -5;
  std::vector<int> ys;
  for (int i = 0; i < 12; ++i) {
    frame_pass(game);
    ys.push_back(game.catcher.catcher_y);
  }
  // From the ground at 151, each pass adds the speed to the height and then raises the speed by 1:
  // 151 - 5 = 146, 146 - 4 = 142, up to 136, where a speed of 0 holds it for one pass. It lands at
  // 151 on the eleventh pass, and the twelfth shows that it stays down.
  EXPECT_EQ(ys, (std::vector<int>{146, 142, 139, 137, 136, 136, 137, 139, 142, 146, 151, 151}));
  EXPECT_EQ(game.catcher.catcher_vy, 0);
}

TEST_F(FrameLoopTest, ChoiceInTheMenusStartsPlayInTheSamePass) {
  Game& game = g();
  game.menu.table.set_text(menus::main, 1, "Practise");
  game.menu.table.colour(menus::main, 1) = {15, 30};
  game.menu.resume_available = false;
  // A menu of one line draws it at row 100; the press follows a pass with
  // the button up.
  mouse_at(160, 103);
  // Lets the menu see the button up, so that the next pass can take it as a new press.
  frame_pass(game);
  mouse_at(160, 103, 1);
  frame_pass(game);
  EXPECT_EQ(game.menu.chosen_item, 1);
  EXPECT_EQ(game.session.game_mode, MODE_PRACTISE);
  EXPECT_EQ(game.menu.shown_colours(menus::main, 3).text, 15);
  // The pass that began play also copied its finished picture to the screen.
  EXPECT_EQ(machine().vram, *game.back_buffer);
}

TEST_F(FrameLoopTest, EscapeHoldsAGameOrAsksToQuit) {
  struct Case {
    const char* name;
    Mode mode;
    int16_t menu_id;
    FinishPhase finish_phase;
    int16_t time_limit;
    // after ESC
    Mode mode_after;
    int16_t menu_after;
    Mode resume_after;
    bool pauses_clock;
  };
  // Escape asks to quit from the main and options menus, is ignored in the outcome and briefing
  // menus and during the results countdown, and in play holds the game under the main menu. Only a
  // game with a time limit has its clock stored, which is why waves appear both with and without
  // one.
  const Case cases[] = {
      {"main menu asks to quit", MODE_MENU, menus::main, FinishPhase::playing, 0, MODE_MENU,
       menus::quit, MODE_NONE, false},
      {"options menu asks to quit", MODE_MENU, menus::options, FinishPhase::playing, 0, MODE_MENU,
       menus::quit, MODE_NONE, false},
      {"outcome menu ignores it", MODE_MENU, menus::outcome, FinishPhase::playing, 0, MODE_MENU,
       menus::outcome, MODE_NONE, false},
      {"briefing menu ignores it", MODE_MENU, menus::briefing, FinishPhase::playing, 0, MODE_MENU,
       menus::briefing, MODE_NONE, false},
      {"practise is held", MODE_PRACTISE, menus::quit, FinishPhase::playing, 0, MODE_MENU,
       menus::main, MODE_PRACTISE, false},
      {"time trial is held with its clock", MODE_TIME_TRIAL, menus::time_trial,
       FinishPhase::playing, 60, MODE_MENU, menus::main, MODE_TIME_TRIAL, true},
      {"untimed wave is held", MODE_WAVES, menus::briefing, FinishPhase::playing, 0, MODE_MENU,
       menus::main, MODE_WAVES, false},
      {"timed wave is held with its clock", MODE_WAVES, menus::briefing, FinishPhase::playing, 90,
       MODE_MENU, menus::main, MODE_WAVES, true},
      {"results countdown ignores it", MODE_CHALLENGE, menus::challenge,
       FinishPhase::results_countdown, 0, MODE_CHALLENGE, menus::challenge, MODE_NONE, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game& game = g();
    game.session.game_mode = c.mode;
    game.menu.menu_id = c.menu_id;
    game.menu.menu_item = 4;
    game.session.resume_mode = MODE_NONE;
    game.session.finish_phase = c.finish_phase;
    game.session.time_limit = c.time_limit;
    game.session.home_target = 50;
    game.session.quob_limit = 0;
    // A value no real elapsed time can have, so a pass that leaves the clock alone can be told
    // from one that stores it.
    game.session.paused_elapsed = -1;
    // Puts the results countdown at its very start, so that it is still running when Escape
    // arrives.
    game.outcome.results_start = machine().clock();
    // Makes the game look 12.5 seconds old; the check below allows a tenth of a second for the
    // time the pass itself takes.
    game.session.timer_start = machine().clock() - 12.5f;
    press_escape();
    frame_pass(game);
    EXPECT_EQ(game.session.game_mode, c.mode_after);
    EXPECT_EQ(game.menu.menu_id, c.menu_after);
    EXPECT_EQ(game.session.resume_mode, c.resume_after);
    if (c.menu_after != c.menu_id) {
      EXPECT_EQ(game.menu.menu_item, 1);
    }
    if (c.pauses_clock) {
      // The stored time must be the very value the pass worked out, so that a resumed clock goes
      // on from what was shown.
      EXPECT_FLOAT_EQ(game.session.paused_elapsed, game.session.elapsed_time);
      EXPECT_NEAR(game.session.paused_elapsed, 12.5f, 0.1f);
    } else {
      EXPECT_EQ(game.session.paused_elapsed, -1);
    }
  }
}

TEST_F(FrameLoopTest, LoopRunsUntilTheQuitIsDone) {
  Game& game = g();
  frame_loop(game, [](Game& gm) {
    // Asks to leave when the count is 3. A count that is still 3 after the loop returns proves
    // that no further pass was run.
    if (gm.passes == 3) gm.session.quit_state = QuitState::leave_loop;
  });
  EXPECT_EQ(game.passes, 3u);
}

}  // namespace
}  // namespace quobs
