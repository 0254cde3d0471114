// The finish tests and the results screen.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "menus/text.hpp"
#include "shell/shell.hpp"
#include "shell_fixture.hpp"

namespace quobs {
namespace {

using testing::compose;
using testing::ShellTest;
using testing::TextAt;
using Lines = std::array<std::string, 5>;

// Each channel stays within 0 to 63, the range a DAC component can hold, and follows its own ramp,
// so a swapped channel or a shifted entry shows in a comparison. Entry 70 comes out as 6, 17, 57.
std::vector<uint8_t> test_palette() {
  std::vector<uint8_t> p(768);
  for (int i = 0; i < 256; ++i) {
    p[3 * i] = static_cast<uint8_t>(i % 64);
    p[3 * i + 1] = static_cast<uint8_t>((i / 4) % 64);
    p[3 * i + 2] = static_cast<uint8_t>(63 - i % 64);
  }
  return p;
}

class OutcomeTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // Well away from zero, so a timer can start in the past.
    host.advance(100.0);
  }
  // Reads back all five lines, blank ones included, so text left over from an earlier wave counts
  // as a mismatch.
  Lines outcome_lines() {
    Lines lines;
    for (int i = 0; i < 5; ++i) lines[i] = g().menu.table.text(menus::outcome, i);
    return lines;
  }
  // Starts a timed game whose clock has run for `seconds`.
  void timer_ran(float seconds) { g().session.timer_start = machine().clock() - seconds; }
};

// One row of the wave table: the session's state before finish_tests, then what it must leave
// behind. When `ends` is false the `lines` are not compared.
struct WaveCase {
  const char* name;
  // A zero target, quob limit or time limit means the wave has none.
  int16_t home_target, saved_count, quob_limit, time_limit;
  float elapsed;  // seconds the wave's clock has run
  FinishPhase finish_phase;
  bool ends;
  WaveOutcome wave_outcome;
  // Menu text in line order. With a limit of 30 and 12.5 seconds run, the 17.5 seconds left are
  // shown as 17.
  Lines lines;
};

// clang-format off
const WaveCase kWaveCases[] = {
    {"target reached without limits",
     5, 5, 0, 0, 0, FinishPhase::playing, true, WaveOutcome::won,
     {"Wave completed", "All present and correct", "sir, all quobs accounted", "for!", ""}},
    {"target reached as the time runs out is lost",
     5, 5, 0, 30, 30, FinishPhase::playing, true, WaveOutcome::lost,
     {"Unlucky", "You ran out of time.", "You had 0 people left to ", "get home.",
      "You needed to get 5 home"}},
    {"out of time short of the target",
     6, 2, 0, 30, 31, FinishPhase::playing, true, WaveOutcome::lost,
     {"Unlucky", "You ran out of time.", "You had 4 people left to ", "get home.",
      "You needed to get 6 home"}},
    {"timed wave with no target is won at once",
     0, 0, 0, 30, 0, FinishPhase::playing, true, WaveOutcome::won,
     {"Well done!", "You raced inside that time!", "Time left: 30", "", ""}},
    {"timed wave won inside the time",
     4, 4, 0, 30, 12.5f, FinishPhase::playing, true, WaveOutcome::won,
     {"Well done!", "You raced inside that time!", "Time left: 17", "", ""}},
    {"quob limit and no target: last quob gone",
     0, 0, 10, 0, 0, FinishPhase::no_quob_left, true, WaveOutcome::won,
     {"Success!", "You got 0 quobs home", "out of 10", "You only needed 0 quobs!", ""}},
    {"quob limit, short of the target",
     5, 3, 10, 0, 0, FinishPhase::no_quob_left, true, WaveOutcome::lost,
     {"Bad luck", "You got 3 quobs home", "out of 10", "You actually needed 5 quobs",
      "Never mind."}},
    {"timed wave out of time as its last quob goes",
     5, 2, 10, 30, 30, FinishPhase::no_quob_left, true, WaveOutcome::lost,
     {"Unlucky", "You ran out of time.", "You had 3 people left to ", "get home.",
      "You needed to get 5 home"}},
    {"no target, no limit, no time never ends",
     0, 0, 0, 0, 0, FinishPhase::playing, false, WaveOutcome::none, {}},
    {"target not yet reached",
     5, 4, 0, 0, 0, FinishPhase::playing, false, WaveOutcome::none, {}},
};
// clang-format on

TEST_F(OutcomeTest, WaveEndings) {
  // The rows share the fixture's one game, so the state that finish_tests reads or changes is set
  // again for each of them.
  for (const WaveCase& c : kWaveCases) {
    SCOPED_TRACE(c.name);
    Game& game = g();
    game.session.game_mode = MODE_WAVES;
    // Starts as none, so finding MODE_WAVES here afterwards shows that the call stored it. The
    // menu id and menu_armed below are likewise given values that an ended wave must change.
    game.session.resume_mode = MODE_NONE;
    game.menu.menu_id = menus::briefing;
    game.session.wave_outcome = WaveOutcome::none;
    game.menu.menu_armed = 1;
    game.session.home_target = c.home_target;
    game.session.saved_count = c.saved_count;
    game.session.quob_limit = c.quob_limit;
    game.session.time_limit = c.time_limit;
    game.session.finish_phase = c.finish_phase;
    game.menu.resume_available = true;
    timer_ran(c.elapsed);
    // An earlier wave's text must not survive in the outcome menu.
    for (int i = 0; i < 5; ++i) game.menu.table.set_text(menus::outcome, i, "old");
    game.menu.table.set_text(menus::outcome, 4, "Never mind.");

    finish_tests(game);

    // Holds for rows that began in no_quob_left too: a wave goes straight to its outcome, without
    // the countdown a challenge has.
    EXPECT_EQ(game.session.finish_phase, FinishPhase::playing);
    EXPECT_EQ(game.session.wave_outcome, c.wave_outcome);
    if (!c.ends) {
      EXPECT_EQ(game.session.game_mode, MODE_WAVES);
      EXPECT_EQ(game.menu.shown_colours(menus::main, menus::resume_line).text, 15);
      continue;
    }
    // Won or lost, an ended wave is not held: nothing to resume.
    EXPECT_EQ(game.menu.shown_colours(menus::main, menus::resume_line).text, 0);
    EXPECT_EQ(game.session.game_mode, MODE_MENU);
    // The ended mode is still recorded here although the resume line has gone dark, so resume_mode
    // alone does not say that a game can be resumed.
    EXPECT_EQ(game.session.resume_mode, MODE_WAVES);
    EXPECT_EQ(game.menu.menu_id, menus::outcome);
    EXPECT_EQ(game.menu.menu_item, 1);
    EXPECT_EQ(outcome_lines(), c.lines);
    EXPECT_EQ(game.menu.menu_armed, 0);
    // The menu is disarmed and locked until two seconds after the call. The clock is read again
    // here, so the sum only matches if finish_tests takes no host time.
    EXPECT_FLOAT_EQ(game.menu.menu_lock_time, machine().clock() + 2.0f);
  }
}

// One way for a time trial to end, with the message's position and colour and the tones as
// (frequency, ticks) pairs in the order heard.
struct TrialCase {
  const char* name;
  int16_t saved_count;
  float elapsed;
  const char* message;
  int16_t x, colour;
  std::vector<std::pair<float, float>> tones;
};

// A trial weighs its tests differently from a wave: with 10 of 10 home at exactly 60 seconds it is
// won, where a wave in the same state is lost.
TEST_F(OutcomeTest, TimeTrialEndsOnTheScreenAndWaitsForAKey) {
  const TrialCase cases[] = {
      {"target reached", 10, 20, "Well done! Time Trial completed", 50, 144, {{500, 1}, {1000, 1}}},
      {"target and time reached together is won",
       10,
       60,
       "Well done! Time Trial completed",
       50,
       144,
       {{500, 1}, {1000, 1}}},
      {"time up", 9, 60, "Bad luck. Try again", 88, 43, {{500, 1}, {100, 2}}},
  };
  for (const TrialCase& c : cases) {
    SCOPED_TRACE(c.name);
    Game& game = g();
    // tones() returns everything heard since the test began, so the previous row's must go. The
    // screen is blanked for the same reason, as the expected picture is composed on an empty
    // frame.
    host.tones.clear();
    machine().vram.fill(0);
    game.session.game_mode = MODE_TIME_TRIAL;
    game.session.resume_mode = MODE_TIME_TRIAL;
    game.session.home_target = 10;
    game.session.time_limit = 60;
    game.session.saved_count = c.saved_count;
    game.menu.resume_available = true;
    timer_ran(c.elapsed);
    machine().mouse_move_to_pixel(123, 45);
    // Queued before the call because finish_tests does not return until its wait has seen a key or
    // a click.
    press_key('x');

    finish_tests(game);

    EXPECT_FLOAT_EQ(game.session.elapsed_time, c.elapsed);
    EXPECT_EQ(machine().vram, compose(Frame{}, {{c.x, 90, c.message, c.colour},
                                                {80, 100, "Press a key or click", 15}}));
    EXPECT_EQ(tones(), c.tones);
    EXPECT_EQ(game.session.game_mode, MODE_MENU);
    // Unlike an ended wave, a finished trial leaves no mode behind.
    EXPECT_EQ(game.session.resume_mode, MODE_NONE);
    EXPECT_EQ(game.menu.menu_id, menus::main);
    EXPECT_EQ(game.menu.menu_item, 1);
    EXPECT_EQ(game.menu.shown_colours(menus::main, menus::resume_line).text, 0);
    // Only the text colour drops to 0 when there is nothing to resume; the second colour stays at
    // 15.
    EXPECT_EQ(game.menu.shown_colours(menus::main, menus::resume_line).second, 15);
    EXPECT_FALSE(machine().key_waiting());  // the wait took the key
    EXPECT_EQ(game.input.mouse_x, 123);
    EXPECT_EQ(game.input.mouse_y, 45);
  }
}

// Both endings are due here, with 10 of 10 home and 70 of 60 seconds run, so only the menu mode
// holds them back. The elapsed time must stay at 5 and not be brought up to 70.
TEST_F(OutcomeTest, HeldTimeTrialIsNotTested) {
  g().session.game_mode = MODE_MENU;
  g().session.resume_mode = MODE_TIME_TRIAL;
  g().session.home_target = 10;
  g().session.saved_count = 10;
  g().session.time_limit = 60;
  g().session.elapsed_time = 5;
  timer_ran(70);
  finish_tests(g());
  EXPECT_EQ(g().session.resume_mode, MODE_TIME_TRIAL);
  EXPECT_FLOAT_EQ(g().session.elapsed_time, 5);
  EXPECT_TRUE(host.tones.empty());
}

// Puts entry 1 of the palette at full white so each fade step shows.
void white_entry(pc::Pc& machine) {
  // One index write is enough for three data writes: the DAC steps through red, green and blue by
  // itself.
  machine.outb(pc::port::dac_write_index, 1);
  for (int i = 0; i < 3; ++i) machine.outb(pc::port::dac_data, 63);
}
// Writing the read index starts again at red, so a single read gives the red value on each call,
// even though green and blue are left unread.
int red_of_entry(pc::Pc& machine) {
  machine.outb(pc::port::dac_read_index, 1);
  return machine.inb(pc::port::dac_data);
}

TEST_F(OutcomeTest, ChallengeCountdownFadesWhilePlayGoesOn) {
  Game& game = g();
  game.session.game_mode = MODE_CHALLENGE;
  game.session.quob_limit = 15;
  game.session.finish_phase = FinishPhase::no_quob_left;
  white_entry(machine());
  finish_tests(game);
  EXPECT_EQ(game.session.finish_phase, FinishPhase::results_countdown);
  EXPECT_FLOAT_EQ(game.outcome.results_start, machine().clock());
  EXPECT_EQ(game.session.game_mode, MODE_CHALLENGE);

  // One step towards black for every sixth of a second that passes.
  const double start = host.now();
  // Passes come at 70 a second, nearly twelve to each fade step, so a fade that counted passes
  // instead of time would be far too dark by the end.
  while (host.now() - start < 2.0) {
    host.advance(1.0 / 70);
    finish_tests(game);
  }
  // Taken from the clock because the loop may run slightly past two seconds. At about 2 seconds, 6
  // * t rounds to 12 and red has fallen from 63 to 51.
  const float t = machine().clock() - game.outcome.results_start;
  EXPECT_EQ(red_of_entry(machine()), 63 - round_to_int16(6 * t));
  EXPECT_EQ(game.session.finish_phase, FinishPhase::results_countdown);

  // Held behind the menus the countdown stands still.
  game.session.game_mode = MODE_MENU;
  game.session.resume_mode = MODE_CHALLENGE;
  const int red = red_of_entry(machine());
  // Together with the two seconds already run this passes the four-second mark, yet the phase must
  // not change while the menu is up.
  host.advance(3.0);
  finish_tests(game);
  EXPECT_EQ(red_of_entry(machine()), red);
  EXPECT_EQ(game.session.finish_phase, FinishPhase::results_countdown);
}

TEST_F(OutcomeTest, ChallengeReachesTheResultsScreenAfterFourSeconds) {
  write_file("zavid.RGB", test_palette());
  Game& game = g();
  game.session.game_mode = MODE_CHALLENGE;
  game.session.quob_limit = 15;
  game.session.saved_count = 12;
  game.session.finish_phase = FinishPhase::no_quob_left;
  finish_tests(game);
  // Just short of four seconds the countdown still runs; the further 0.2 makes 4.1 and brings up
  // the results screen within that same call.
  host.advance(3.9);
  finish_tests(game);
  ASSERT_EQ(game.session.finish_phase, FinishPhase::results_countdown);
  // The results screen waits for a key or a click before it returns, so one must be queued by now.
  press_key(' ');
  host.advance(0.2);
  finish_tests(game);
  EXPECT_EQ(game.session.finish_phase, FinishPhase::playing);
  EXPECT_EQ(game.session.survival_percent, 80);
  EXPECT_EQ(game.session.game_mode, MODE_MENU);
  EXPECT_EQ(game.menu.menu_id, menus::main);
}

// The comment is drawn as two lines but stored as one string, `first` followed directly by
// `second`. The trailing spaces in `first` are therefore part of the expected text.
struct ResultsCase {
  int16_t saved, limit;
  int16_t percent;
  const char* first;
  const char* second;
};

TEST_F(OutcomeTest, ResultsScreenShowsRateAndComment) {
  write_file("zavid.RGB", test_palette());
  const ResultsCase cases[] = {
      {12, 15, 80, "Superb. Very good", ""},
      {1, 8, 12, "Nice try, but take more  ", "lessons"},  // 12.5 rounds to even
      {5, 8, 62, "Certainly quite adequate!", ""},         // 62.5 as well
      {3, 8, 38, "Getting better", ""},                    // 37.5 up to even
      {0, 15, 0, "You really are bad", ""},
      {15, 15, 100, "You have the skill of a  ", "master!"},
      {7, 0, 100, "You have the skill of a  ", "master!"},  // no quobs: the last one stays
  };
  Frame backdrop;
  // A row of 320 pixels is not a multiple of 7, so each row starts 5 further on in the pattern and
  // a backdrop copied to the wrong place does not match.
  for (size_t i = 0; i < backdrop.size(); ++i) backdrop[i] = static_cast<uint8_t>(i % 7);
  *g().background_buffer = backdrop;
  // The order of the rows matters: with a limit of 0 no rate is worked out, and the last row
  // expects the 100 left by the 15 of 15 before it.
  for (const ResultsCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.saved) + " of " + std::to_string(c.limit));
    Game& game = g();
    game.session.game_mode = MODE_CHALLENGE;
    game.session.finish_phase = FinishPhase::results_countdown;
    game.session.saved_count = c.saved;
    game.session.quob_limit = c.limit;
    // Starts from black, so the full palette found at the end must have been set by this call.
    machine().dac.fill(0);
    press_key(' ');

    results_screen(game);

    EXPECT_EQ(game.session.survival_percent, c.percent);
    EXPECT_EQ(game.outcome.survival_comment, std::string(c.first) + c.second);
    const std::string limit = number_text(c.limit), saved = number_text(c.saved);
    EXPECT_EQ(machine().vram, compose(backdrop, {{1, 70, "Could have saved:", 15},
                                                 {128, 70, limit, 48},
                                                 {1, 80, "You saved:", 15},
                                                 {72, 80, saved, 48},
                                                 {1, 100, "Survival rate:", 15},
                                                 {104, 100, number_text(c.percent) + "%", 48},
                                                 {1, 110, "The quobs say:", 15},
                                                 {112, 110, c.first, 48},
                                                 {1, 120, c.second, 48},
                                                 {80, 140, "Press a key or click", 15}}));
    // Faded in to the full palette.
    const auto palette = test_palette();
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), machine().dac.begin()));
    EXPECT_EQ(game.session.game_mode, MODE_MENU);
    EXPECT_EQ(game.session.resume_mode, MODE_NONE);
    EXPECT_EQ(game.session.finish_phase, FinishPhase::playing);
    EXPECT_FALSE(machine().key_waiting());
  }
}

TEST_F(OutcomeTest, ResultsScreenFadesInOverFiftyRetraces) {
  write_file("zavid.RGB", test_palette());
  g().session.quob_limit = 10;
  press_key(' ');
  // Only the difference is checked, as retraces may have been counted before the call. It spans
  // the key wait as well, which must add none because the key is already queued.
  const uint64_t retraces = machine().retraces_reached();
  results_screen(g());
  EXPECT_EQ(machine().retraces_reached() - retraces, 50u);
}

TEST_F(OutcomeTest, ResultsCommentKeepsTheLastOneWhenNoRowMatches) {
  write_file("zavid.RGB", test_palette());
  Game& game = g();
  game.outcome.survival_comment = "Yeah not bad";
  // The zero limit below keeps this value from being worked out afresh, so the comment is looked
  // up for -5, which no row covers.
  game.session.survival_percent = -5;
  game.session.quob_limit = 0;
  press_key(' ');
  results_screen(game);
  EXPECT_EQ(game.outcome.survival_comment, "Yeah not bad");
}

}  // namespace
}  // namespace quobs
