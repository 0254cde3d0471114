// What the menu choices do, starting play, the intro prompt and the end of
// the wave series.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "menus/menus.hpp"
#include "menus/waves.hpp"
#include "shell/shell.hpp"
#include "shell_fixture.hpp"

namespace quobs {
namespace {

using testing::compose;
using testing::ShellTest;

// Two waves; backdrop 0 loads no picture.
constexpr const char* kWaves =
    "WAVE:1\r\nQUOBLIMIT:5\r\nHOME:2\r\nGRAVITY:10\r\nJUMPRATE:4\r\nBACK:0\r\nCODE:4817\r\n"
    "TEXT:1\r\nFirst wave.\r\n"
    "WAVE:2\r\nHOME:3\r\nTIME LIMIT:60\r\nGRAVITY:20\r\nJUMPRATE:4\r\nBACK:0\r\nCODE:1234\r\n"
    "TEXT:1\r\nSecond wave.\r\n";

constexpr MenuRole kCodeDigits[] = {MenuRole::code_digit_1, MenuRole::code_digit_2,
                                    MenuRole::code_digit_3, MenuRole::code_digit_4};

// Whether the shell gives the line a function of its own.
bool has_role(int16_t menu, int16_t line) {
  return std::any_of(std::begin(kMenuRoles), std::end(kMenuRoles),
                     [&](const MenuLine& l) { return l.menu == menu && l.line == line; });
}

class MenuActionsTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    host.advance(50.0);
    write_file("aims.qob", kWaves);
    set_line(MenuRole::practise, "Practise");
    set_line(MenuRole::resume, "Resume");
    set_line(MenuRole::custom_quob_count, "Quobs/\\1-99:25");
    set_line(MenuRole::jump_rate, "Rate/\\1-14:7 ");
    set_line(MenuRole::gravity, "Gravity/\\1-30:10");
    set_line(MenuRole::trial_home_target, "Home/\\1-50:10");
    set_line(MenuRole::trial_difficulty, "Difficulty/\\1-3:1");
    set_line(MenuRole::trial_seconds, "Seconds/\\1-999:60  ");
    for (MenuRole digit : kCodeDigits) set_line(digit, "Digit/\\0-9:0");
  }
  void set_code(int16_t d1, int16_t d2, int16_t d3, int16_t d4) {
    const int16_t digits[] = {d1, d2, d3, d4};
    for (int i = 0; i < 4; ++i) set_option(kCodeDigits[i], digits[i]);
  }
  void expect_disarmed_for_half_a_second() {
    EXPECT_EQ(g().menu.menu_armed, 0);
    EXPECT_FLOAT_EQ(g().menu.menu_lock_time, machine().clock() + 0.5f);
  }
  void type_name_and_enter() {
    press_key('A');
    press_key('l');
    press_key(13);
  }
};

TEST_F(MenuActionsTest, QuitWithoutAScoreEndsTheLoopAtOnce) {
  const std::pair<Mode, int32_t> cases[] = {
      {MODE_NONE, 500}, {MODE_WAVES, 0}, {MODE_PRACTISE, 900}};
  for (auto [resume_mode, score] : cases) {
    SCOPED_TRACE(static_cast<int>(resume_mode));
    g().session.quit_state = QuitState::running;
    g().session.resume_mode = resume_mode;
    g().session.score = score;
    choose(MenuRole::quit_yes);
    EXPECT_EQ(g().session.quit_state, QuitState::leave_loop);
    EXPECT_EQ(g().menu.menu_id, menu_line(MenuRole::quit_yes).menu);
  }
  EXPECT_FALSE(file_exists("zavid.hsc"));
}

TEST_F(MenuActionsTest, QuitWithAWaveScoreWaitsForTheHighScoreMenuToBeLeft) {
  g().session.resume_mode = MODE_WAVES;
  g().session.score = 700;
  type_name_and_enter();
  choose(MenuRole::quit_yes);
  EXPECT_EQ(g().menu.menu_id, menus::high_scores);
  EXPECT_EQ(g().menu.menu_item, 1);
  EXPECT_EQ(g().session.quit_state, QuitState::confirmed);
  EXPECT_EQ(g().menu.table.text(menus::high_scores, 1), "Al           700");

  choose_line(menus::high_scores, 0);
  EXPECT_EQ(g().session.quit_state, QuitState::confirmed);
  choose_line(menus::high_scores, 4);
  EXPECT_EQ(g().session.quit_state, QuitState::confirmed);
  // Leaving the high-score menu by one of its links completes the quit.
  choose_line(menus::main, 0);
  EXPECT_EQ(g().session.quit_state, QuitState::leave_loop);
}

TEST_F(MenuActionsTest, MainMenuPractiseAndResume) {
  Game& game = g();
  choose(MenuRole::practise);
  EXPECT_EQ(game.session.game_mode, MODE_PRACTISE);

  game.session.game_mode = MODE_MENU;
  game.session.resume_mode = MODE_TIME_TRIAL;
  choose(MenuRole::resume);  // dimmed: nothing happens
  EXPECT_EQ(game.session.game_mode, MODE_MENU);

  game.menu.resume_available = true;
  choose(MenuRole::resume);
  EXPECT_EQ(game.session.game_mode, MODE_TIME_TRIAL);

  // An enabled item with nothing held behind it resumes nothing.
  game.session.game_mode = MODE_MENU;
  game.session.resume_mode = MODE_NONE;
  choose(MenuRole::resume);
  EXPECT_EQ(game.session.game_mode, MODE_MENU);
}

TEST_F(MenuActionsTest, ChallengeSizes) {
  struct Case {
    int16_t line;  // of the challenge menu
    int16_t custom, before, limit;
  };
  const auto line = [](MenuRole role) { return menu_line(role).line; };
  constexpr int16_t kNoSize = 6;  // a line that sets no size
  ASSERT_FALSE(has_role(menus::challenge, kNoSize));
  const Case cases[] = {
      {line(MenuRole::challenge_15), 40, 0, 15},
      {line(MenuRole::challenge_30), 40, 0, 30},
      {line(MenuRole::challenge_50), 40, 0, 50},
      {line(MenuRole::challenge_custom), 40, 0, 40},
      {line(MenuRole::challenge_custom), 0, 0, 25},  // no custom size yet: the options line's
      {kNoSize, 40, 30, 30},                         // any other line keeps the last size
      {kNoSize, 40, 0, 25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    Game& game = g();
    game.session.game_mode = MODE_MENU;
    game.session.custom_quob_count = c.custom;
    game.session.quob_limit = c.before;
    game.session.saved_count = 4;
    game.session.jumped_count = 9;
    choose_line(menus::challenge, c.line);
    EXPECT_EQ(game.session.game_mode, MODE_CHALLENGE);
    EXPECT_EQ(game.session.quob_limit, c.limit);
    EXPECT_EQ(game.session.saved_count, 0);
    EXPECT_EQ(game.session.jumped_count, 0);
  }
  g().session.game_mode = MODE_MENU;
  choose_line(menus::challenge, 0);
  EXPECT_EQ(g().session.game_mode, MODE_MENU);
}

TEST_F(MenuActionsTest, OptionsApplyRestoreAndRefuseDuringWaves) {
  Game& game = g();
  set_option(MenuRole::custom_quob_count, 60);
  set_option(MenuRole::jump_rate, 11);
  set_option(MenuRole::gravity, 20);
  choose(MenuRole::apply_options);
  EXPECT_EQ(game.session.custom_quob_count, 60);
  EXPECT_FLOAT_EQ(game.rules.jump_interval, 2.0f);
  EXPECT_FLOAT_EQ(game.rules.gravity, 0.2f);
  // Whoever runs the game hears of each Apply that took the options.
  EXPECT_EQ(game.applied_options, (OptionValues{60, 11, 20}));
  game.applied_options.reset();

  choose(MenuRole::restore_defaults);
  EXPECT_EQ(option(MenuRole::custom_quob_count), 25);
  EXPECT_EQ(option(MenuRole::jump_rate), 7);
  EXPECT_EQ(option(MenuRole::gravity), 10);
  EXPECT_EQ(game.session.custom_quob_count, 60);  // restoring does not apply

  game.session.resume_mode = MODE_WAVES;
  choose(MenuRole::apply_options);
  EXPECT_EQ(tones(), (std::vector<std::pair<float, float>>{{2000, 2}}));
  EXPECT_EQ(game.session.custom_quob_count, 60);
  EXPECT_FLOAT_EQ(game.rules.gravity, 0.2f);
  EXPECT_FALSE(game.applied_options.has_value()) << "a refused Apply took options";

  game.session.resume_mode = MODE_PRACTISE;
  choose(MenuRole::apply_options);
  EXPECT_EQ(game.session.custom_quob_count, 25);
  EXPECT_FLOAT_EQ(game.rules.jump_interval, 4.0f);
  EXPECT_FLOAT_EQ(game.rules.gravity, 0.1f);

  // A wave that has ended can no longer be resumed: the options apply.
  game.session.resume_mode = MODE_WAVES;
  game.session.wave_outcome = WaveOutcome::lost;
  set_option(MenuRole::gravity, 15);
  choose(MenuRole::apply_options);
  EXPECT_FLOAT_EQ(game.rules.gravity, 0.15f);
  EXPECT_EQ(tones().size(), 1u);
}

// Options given to start with are written into the options lines and
// taken as an Apply takes them; values outside the lines' ranges leave
// the menu file's own, lines and state alike.
TEST_F(MenuActionsTest, RestoredOptionsAreTakenAsApplyTakesThem) {
  Game& game = g();
  ASSERT_TRUE(restore_options(game, {60, 11, 20}));
  EXPECT_EQ(option(MenuRole::custom_quob_count), 60);
  EXPECT_EQ(option(MenuRole::jump_rate), 11);
  EXPECT_EQ(option(MenuRole::gravity), 20);
  EXPECT_EQ(option_values(game), (OptionValues{60, 11, 20}));
  const Session restored = game.session;
  const Rules rules = game.rules;
  EXPECT_FALSE(game.applied_options.has_value()) << "only the player's Apply is told";

  // The same values applied in the menu leave the same state.
  game.session.custom_quob_count = 0;
  game.rules = Rules{};
  choose(MenuRole::apply_options);
  EXPECT_EQ(game.session.custom_quob_count, restored.custom_quob_count);
  EXPECT_EQ(game.rules.jump_interval, rules.jump_interval);
  EXPECT_EQ(game.rules.gravity, rules.gravity);

  set_line(MenuRole::custom_quob_count, "Quobs/\\1-50:25");
  game.rules = Rules{};
  game.session.custom_quob_count = 0;
  EXPECT_FALSE(restore_options(game, {60, 11, 20}));
  EXPECT_EQ(option_values(game), (OptionValues{25, 11, 20}));
  EXPECT_EQ(game.session.custom_quob_count, 0);
  EXPECT_EQ(game.rules.gravity, Rules{}.gravity);
}

// Choosing another game while a wave game's score would make the table
// (the wave held, or ended and not carried on) enters the score first, as
// a quit does: the table is shown instead of the new game, and the wave
// game is over. A score that does not make the table changes nothing.
TEST_F(MenuActionsTest, AWaveScoreIsEnteredBeforeAnotherGameTakesItsPlace) {
  Game& game = g();
  const MenuRole starts[] = {MenuRole::practise, MenuRole::challenge_15, MenuRole::trial_start,
                             MenuRole::begin_waves, MenuRole::use_code};
  int32_t score = 100;
  for (MenuRole role : starts) {
    for (WaveOutcome outcome : {WaveOutcome::none, WaveOutcome::won}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(role)) + " outcome " +
                   std::to_string(static_cast<int>(outcome)));
      game.session.game_mode = MODE_MENU;
      game.session.resume_mode = MODE_WAVES;
      game.session.wave_outcome = outcome;
      game.menu.resume_available = outcome == WaveOutcome::none;
      score += 100;  // each beats the last, so it goes in at the top
      game.session.score = score;
      game.session.wave_start_score = score - 50;
      set_code(4, 8, 1, 7);
      type_name_and_enter();
      choose(role);
      EXPECT_EQ(game.session.game_mode, MODE_MENU);
      EXPECT_EQ(game.menu.menu_id, menus::high_scores);
      EXPECT_EQ(game.menu.table.text(menus::high_scores, 1),
                "Al           " + std::to_string(score));
      EXPECT_EQ(game.session.resume_mode, MODE_NONE);
      EXPECT_EQ(resume_colours().text, 0);
      EXPECT_EQ(game.session.score, 0);
      EXPECT_EQ(game.session.wave_start_score, 0);
      EXPECT_EQ(game.session.quit_state, QuitState::running);
      EXPECT_FALSE(machine().key_waiting());
      expect_disarmed_for_half_a_second();
      // With nothing left to enter, the same choice starts its game.
      choose(role);
      EXPECT_TRUE(game.session.game_mode != MODE_MENU || game.menu.menu_id == menus::briefing);
    }
  }
  // The table is full of better scores: practise starts at once.
  game.session.game_mode = MODE_MENU;
  game.session.resume_mode = MODE_WAVES;
  game.session.wave_outcome = WaveOutcome::none;
  game.session.score = 50;
  choose(MenuRole::practise);
  EXPECT_EQ(game.session.game_mode, MODE_PRACTISE);
  EXPECT_EQ(game.session.resume_mode, MODE_WAVES);
  EXPECT_EQ(game.session.score, 50);
}

// A held button chooses its line in every pass: the refusal sounds while
// the button is held and falls silent within one tone of the release.
TEST_F(MenuActionsTest, HeldRefusalBeepsWhileHeldAndStopsWithinOneTone) {
  struct Case {
    const char* what;
    MenuRole role;
    Mode resume_mode;
    float ticks;
  } cases[] = {
      {"wrong wave code", MenuRole::use_code, MODE_NONE, 2.5f},
      {"Apply while a wave is held", MenuRole::apply_options, MODE_WAVES, 2.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.advance(5.0);  // the last case's tones have sounded out
    host.tones.clear();
    set_code(9, 9, 9, 9);
    g().session.resume_mode = c.resume_mode;
    const double start = host.now();
    while (host.now() < start + 1.0) {
      choose(c.role);
      host.advance(1.0 / 70);
    }
    const double release = host.now();
    // When the speaker falls silent, each tone after the one before.
    const double length = c.ticks / pc::kTimerHz;
    ASSERT_FALSE(host.tones.empty());
    EXPECT_NEAR(host.tones.front().ms / 1000, start, 1e-9);
    double silent = start;
    for (const hosts::ToneRecord& t : host.tones) {
      EXPECT_EQ(t.frequency, 2000);
      EXPECT_EQ(t.ticks, c.ticks);
      EXPECT_LE(t.ms / 1000 - silent, 1.0 / 70 + 1e-9);  // no pause longer than a pass
      silent = std::max(silent, t.ms / 1000) + t.ticks / pc::kTimerHz;
    }
    EXPECT_GE(silent, release);
    EXPECT_LE(silent, release + length);
  }
}

TEST_F(MenuActionsTest, TimeTrialWorksOutItsTimeAndStarts) {
  Game& game = g();
  const std::pair<int16_t, int16_t> difficulties[] = {{1, 60}, {2, 40}, {3, 30}, {0, 30}};
  set_option(MenuRole::trial_home_target, 10);
  for (auto [difficulty, seconds] : difficulties) {
    SCOPED_TRACE(difficulty);
    set_option(MenuRole::trial_difficulty, difficulty);
    choose(MenuRole::trial_work_out);
    EXPECT_EQ(option(MenuRole::trial_seconds), seconds);
  }
  set_option(MenuRole::trial_home_target, 7);
  set_option(MenuRole::trial_seconds, 99);
  choose(MenuRole::trial_start);
  EXPECT_EQ(game.session.home_target, 7);
  EXPECT_EQ(game.session.time_limit, 99);
  EXPECT_EQ(game.session.game_mode, MODE_TIME_TRIAL);
}

TEST_F(MenuActionsTest, WaveCodes) {
  Game& game = g();
  set_code(9, 9, 9, 9);
  game.session.score = 300;
  choose(MenuRole::use_code);
  EXPECT_EQ(tones(), (std::vector<std::pair<float, float>>{{2000, 2.5f}}));
  EXPECT_EQ(game.menu.menu_id, menu_line(MenuRole::use_code).menu);
  EXPECT_EQ(game.session.score, 300);

  set_code(1, 2, 3, 4);
  game.session.wave_outcome = WaveOutcome::won;
  choose(MenuRole::use_code);
  EXPECT_EQ(game.session.current_wave, 2);
  EXPECT_EQ(game.menu.menu_id, menus::briefing);
  EXPECT_EQ(game.menu.table.text(menus::briefing, 0), "This is wave 2");
  EXPECT_EQ(game.menu.table.text(menus::briefing, 1), "Second wave.");
  EXPECT_EQ(game.session.time_limit, 60);
  EXPECT_EQ(game.session.score, 0);
  EXPECT_EQ(game.session.wave_outcome, WaveOutcome::none);
  expect_disarmed_for_half_a_second();
}

TEST_F(MenuActionsTest, WavesBeginBriefAndStart) {
  Game& game = g();
  game.session.score = 900;
  game.session.wave_outcome = WaveOutcome::lost;
  choose(MenuRole::begin_waves);
  EXPECT_EQ(game.session.current_wave, 1);
  EXPECT_EQ(game.session.score, 0);
  EXPECT_EQ(game.session.quob_limit, 5);
  EXPECT_EQ(game.menu.menu_id, menus::briefing);
  EXPECT_EQ(game.menu.table.text(menus::briefing, 0), "Ok. Here's what you do");
  EXPECT_EQ(game.session.wave_outcome, WaveOutcome::none);
  expect_disarmed_for_half_a_second();

  // Starting the briefed wave clears the counters and the quobs in flight.
  game.session.score = 150;
  game.session.saved_count = 3;
  game.session.jumped_count = 4;
  game.playfield.quobs.at(2).active = 1;
  game.playfield.quobs.at(10).active = 1;
  host.advance(1.0);
  choose(MenuRole::briefing_start);
  EXPECT_EQ(game.session.game_mode, MODE_WAVES);
  EXPECT_EQ(game.session.score, 0);
  EXPECT_EQ(game.session.saved_count, 0);
  EXPECT_EQ(game.session.jumped_count, 0);
  for (const Quob& q : game.playfield.quobs.records) EXPECT_EQ(q.active, 0);
  expect_disarmed_for_half_a_second();

  // A later wave keeps the score; a timed one starts its clock.
  game.session.game_mode = MODE_MENU;
  game.session.current_wave = 2;
  game.session.time_limit = 60;
  game.session.score = 150;
  choose(MenuRole::briefing_start);
  EXPECT_EQ(game.session.score, 150);
  EXPECT_FLOAT_EQ(game.session.timer_start, machine().clock());
}

TEST_F(MenuActionsTest, GoingOnAfterAWave) {
  Game& game = g();
  // Won: the next wave, its own text block retitles the briefing.
  game.session.current_wave = 1;
  game.session.wave_outcome = WaveOutcome::won;
  game.session.score = 1200;
  choose(MenuRole::carry_on);
  EXPECT_EQ(game.session.current_wave, 2);
  EXPECT_EQ(game.session.wave_start_score, 1200);
  EXPECT_EQ(game.menu.menu_id, menus::briefing);
  EXPECT_EQ(game.menu.table.text(menus::briefing, 0), "Next wave...");
  expect_disarmed_for_half_a_second();

  // Lost: the same wave again, from the score it was reached with.
  game.menu.menu_id = menus::outcome;
  game.session.wave_outcome = WaveOutcome::lost;
  game.session.score = 1900;
  choose(MenuRole::carry_on);
  EXPECT_EQ(game.session.current_wave, 2);
  EXPECT_EQ(game.session.score, 1200);
  EXPECT_EQ(game.menu.table.text(menus::briefing, 0), "This old level again");
}

// A wave that has ended, won or lost, is over: its outcome menu is the way
// on. The resume item goes dim and choosing it does nothing, even when the
// item is lit; a wave started after it and held by ESC resumes as before.
TEST_F(MenuActionsTest, AnEndedWaveCannotBeResumed) {
  struct Case {
    const char* name;
    int16_t saved_count;
    double seconds_played;
    WaveOutcome outcome;
    const char* title;
  };
  const Case cases[] = {{"lost on time", 1, 61.0, WaveOutcome::lost, "Unlucky"},
                        {"won inside the time", 3, 20.0, WaveOutcome::won, "Well done!"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Game& game = g();
    game.session.current_wave = 2;  // wave 2: home 3 within 60 seconds
    load_wave(game, 2);
    choose(MenuRole::briefing_start);
    ASSERT_EQ(game.session.game_mode, MODE_WAVES);
    start_play(game);
    ASSERT_EQ(resume_colours().text, 15);
    game.session.saved_count = c.saved_count;
    host.advance(c.seconds_played);
    finish_tests(game);
    ASSERT_EQ(game.menu.table.text(menus::outcome, 0), c.title);
    ASSERT_EQ(game.session.wave_outcome, c.outcome);
    ASSERT_EQ(game.session.resume_mode, MODE_WAVES);

    EXPECT_EQ(resume_colours().text, 0);
    EXPECT_EQ(resume_colours().second, 15);
    // "Main menu" from the outcome menu, then the resume item.
    choose(MenuRole::resume);
    EXPECT_EQ(game.session.game_mode, MODE_MENU);
    game.menu.resume_available = true;
    choose(MenuRole::resume);
    EXPECT_EQ(game.session.game_mode, MODE_MENU);
    game.menu.resume_available = false;

    // The outcome menu still leads on (here wave 2 is the last, so only a
    // loss leads to another wave), and the wave it briefs can be held and
    // resumed.
    if (c.outcome == WaveOutcome::won) continue;
    choose(MenuRole::carry_on);
    ASSERT_EQ(game.menu.menu_id, menus::briefing);
    choose(MenuRole::briefing_start);
    ASSERT_EQ(game.session.game_mode, MODE_WAVES);
    start_play(game);
    game.session.resume_mode = MODE_WAVES;  // as ESC holds it
    game.session.game_mode = MODE_MENU;
    choose(MenuRole::resume);
    EXPECT_EQ(game.session.game_mode, MODE_WAVES);
  }
}

TEST_F(MenuActionsTest, WinningTheLastWaveCompletesTheGame) {
  Game& game = g();
  machine().set_video_mode(pc::VideoMode::vga13);
  write_file("zavid.RGB", std::vector<uint8_t>(768, 33));
  game.session.current_wave = 2;
  game.session.wave_outcome = WaveOutcome::won;
  game.session.resume_mode = MODE_WAVES;
  game.session.finish_phase = FinishPhase::playing;
  game.menu.resume_available = true;
  game.session.score = 4000;
  machine().vram.fill(9);
  type_name_and_enter();
  choose(MenuRole::carry_on);

  EXPECT_EQ(game.session.quob_limit, -1);
  EXPECT_EQ(game.session.game_mode, MODE_MENU);
  EXPECT_EQ(game.session.resume_mode, MODE_NONE);
  EXPECT_EQ(game.menu.menu_id, menus::high_scores);
  EXPECT_EQ(game.menu.menu_item, 1);
  EXPECT_EQ(resume_colours().text, 0);
  EXPECT_EQ(game.menu.table.text(menus::high_scores, 1), "Al           4000");
  EXPECT_EQ(game.session.score, 0);
  EXPECT_EQ(game.session.wave_start_score, 0);
  EXPECT_EQ(machine().dac[0], 33);  // the colours are back after the wipe
  EXPECT_EQ(machine().dac[767], 33);
  EXPECT_EQ(pc::Dos(dir(), dir()).saved_length("zavid.hsc"), 144);
  expect_disarmed_for_half_a_second();
}

class StartPlayTest : public MenuActionsTest {};

TEST_F(StartPlayTest, ResumingATimedGameCarriesItsClockOn) {
  for (Mode mode : {MODE_TIME_TRIAL, MODE_WAVES}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Game& game = g();
    game.menu.resume_available = true;
    game.session.resume_mode = mode;
    game.session.paused_elapsed = 12.5f;
    game.session.saved_count = 3;
    game.session.score = 800;
    game.session.game_mode = MODE_MENU;
    choose(MenuRole::resume);
    ASSERT_EQ(game.session.game_mode, mode);
    start_play(game);
    EXPECT_FLOAT_EQ(game.session.timer_start, machine().clock() - 12.5f);
    EXPECT_EQ(game.session.saved_count, 3);
    EXPECT_EQ(game.session.score, 800);
    EXPECT_TRUE(host.tones.empty());  // no intro prompt
  }
}

TEST_F(StartPlayTest, NewTimeTrialStartsItsClockWithTheKey) {
  Game& game = g();
  game.session.timer_start = 1;
  game.session.saved_count = 4;
  game.session.score = 600;
  game.session.paused_elapsed = 30;
  select(MenuRole::trial_start);
  game.session.game_mode = MODE_TIME_TRIAL;
  host.add_key(host.now() + 1.0, pc::Key{' ', 57});
  start_play(game);
  EXPECT_EQ(resume_colours().text, 15);
  EXPECT_EQ(resume_colours().second, 30);
  EXPECT_EQ(game.session.saved_count, 0);
  EXPECT_EQ(game.session.score, 0);
  EXPECT_GE(host.now(), 51.0);
  EXPECT_FLOAT_EQ(game.session.timer_start, machine().clock());
}

TEST_F(StartPlayTest, NewChallengeClearsTheQuobsAndPrompts) {
  Game& game = g();
  select(MenuRole::challenge_15);
  game.session.game_mode = MODE_CHALLENGE;
  game.session.score = 300;
  game.session.jumped_count = 5;
  game.playfield.quobs.at(1).active = 1;
  press_key('k');
  start_play(game);
  EXPECT_EQ(game.session.score, 0);
  EXPECT_EQ(game.session.jumped_count, 0);
  EXPECT_EQ(game.playfield.quobs.at(1).active, 0);
  // One pass of the prompt, in its first colour.
  const std::string message = "Press any key for The Quob Challenge!";
  EXPECT_EQ(machine().vram, compose(Frame{}, {{12, 20, message, 33}}));
}

TEST_F(StartPlayTest, PractiseResetsNothing) {
  Game& game = g();
  select(MenuRole::practise);
  game.session.game_mode = MODE_PRACTISE;
  game.session.score = 300;
  game.playfield.quobs.at(1).active = 1;
  start_play(game);
  EXPECT_EQ(game.session.score, 300);
  EXPECT_EQ(game.playfield.quobs.at(1).active, 1);
  EXPECT_EQ(resume_colours().text, 15);
}

TEST_F(StartPlayTest, IntroLoopCyclesColoursAndTones) {
  // 40 passes of one retrace each, then the key.
  host.add_key(host.now() + 40.5 * pc::kRetracePeriod, pc::Key{13, 28});
  intro_loop(g(), "Hi");
  std::vector<float> expected;
  for (int n = 33; expected.size() < host.tones.size(); n = n == 63 ? 32 : n + 1) {
    expected.push_back(static_cast<float>(n * 10));
  }
  ASSERT_GE(host.tones.size(), 33u);  // far enough to wrap round
  for (size_t i = 0; i < host.tones.size(); ++i) {
    EXPECT_EQ(host.tones[i].frequency, expected[i]) << i;
    EXPECT_FLOAT_EQ(host.tones[i].ticks, 0.1f);
  }
}

}  // namespace
}  // namespace quobs
