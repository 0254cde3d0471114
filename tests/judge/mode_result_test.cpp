// The result of every kind of play, from the replay, and whether it is
// ranked.
#include <gtest/gtest.h>

#include "judge/judge_support.hpp"

namespace quobs::testing {
namespace {

bool game_over(Game& g) {
  return g.session.game_mode == MODE_MENU && g.session.resume_mode == MODE_NONE;
}

// Plays the game started to its end, a key answering each of its waits.
void play_out(Driver& d, PlayStyle style = {}) {
  style.wait_key_delay_ms = 300;
  if (!d.play(game_over, 300, style)) throw std::runtime_error("the game did not end");
}

PlayStyle idle() {
  PlayStyle s;
  s.catch_quobs = false;
  s.call_while_fewer_than = 0;
  return s;
}

TEST(ModeResults, EachChallengeAndTimeTrialEndsWithItsResultRankedOnlyOnItsOwnSettings) {
  struct Seen {
    double value = 0;
  };
  const struct {
    const char* what;
    std::function<double(Driver&)> play;  // the value the game showed
    Mode mode;
    const char* target;
    bool completed, ranked;
  } cases[] = {
      {"a challenge of fifteen",
       [](Driver& d) {
         d.choose(2);
         d.choose(1, {"space"});
         play_out(d);
         return static_cast<double>(d.g().session.survival_percent);
       },
       MODE_CHALLENGE, "challenge 15", true, true},
      {"a challenge with more gravity",
       [](Driver& d) {
         d.choose(6);
         d.step_option(3, 5);
         d.choose(6);  // apply
         d.choose(8);  // back to the main menu
         d.choose(2);
         d.choose(1, {"space"});
         play_out(d);
         return static_cast<double>(d.g().session.survival_percent);
       },
       MODE_CHALLENGE, "challenge 15", true, false},
      {"a challenge of the player's own number",
       [](Driver& d) {
         d.choose(6);
         d.step_option(1, -22);  // three quobs
         d.choose(6);
         d.choose(8);
         d.choose(2);
         d.choose(4, {"space"});
         play_out(d);
         return static_cast<double>(d.g().session.survival_percent);
       },
       MODE_CHALLENGE, "challenge 3", true, false},
      {"a time trial won",
       [](Driver& d) {
         d.choose(4);
         d.step_option(1, -7);  // three quobs home
         d.choose(5, {"space"});
         play_out(d);
         return static_cast<double>(d.g().session.elapsed_time);
       },
       MODE_TIME_TRIAL, "time trial 3", true, true},
      {"a time trial lost",
       [](Driver& d) {
         d.choose(4);
         d.step_option(1, -9);  // one quob home
         d.step_option(2, 2);   // in three seconds
         d.choose(4);
         d.choose(5, {"space"});
         play_out(d, idle());
         return -1.0;
       },
       MODE_TIME_TRIAL, "time trial 1", false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    double shown = 0;
    const std::string recording = record([&](Driver& d) {
      shown = c.play(d);
      d.run_for(0.5);
    });
    const Judged j = judge_recording(recording);
    ASSERT_EQ(j.results.size(), 1u);
    const judge::ModeResult& r = j.results[0];
    EXPECT_EQ(r.mode, c.mode);
    EXPECT_EQ(r.target, c.target);
    EXPECT_EQ(r.value, shown);
    EXPECT_EQ(r.completed, c.completed);
    EXPECT_EQ(r.ranked, c.ranked) << r.unranked;
    EXPECT_EQ(r.unranked.empty(), c.ranked);
    EXPECT_EQ(r.key.size(), 32u);
  }
}

// A challenge held behind the menus is the same challenge when it is
// resumed; a wave's physics stay with the game after the wave, and a
// challenge played on them is not ranked.
TEST(ModeResults, AHeldChallengeIsOneGameAndAWavesPhysicsAreNotTheChallenges) {
  const std::string held = record([](Driver& d) {
    d.choose(2);
    d.choose(1, {"space"});
    d.play([](Game& g) { return g.session.jumped_count >= 3; }, 60);
    d.press("esc");
    d.pass();
    d.run_for(2);
    d.choose(3);  // resume
    play_out(d);
  });
  Judged j = judge_recording(held);
  ASSERT_EQ(j.results.size(), 1u);
  EXPECT_EQ(j.results[0].target, "challenge 15");
  EXPECT_TRUE(j.results[0].ranked) << j.results[0].unranked;

  const std::string after_a_wave = record([](Driver& d) {
    d.choose(5);
    d.choose(1);
    d.choose(6);
    d.play([](Game& g) { return g.session.jumped_count >= 1; }, 60);
    d.press("esc");
    d.pass();
    d.choose(2);
    d.choose(1, {"space"});
    play_out(d);
  });
  j = judge_recording(after_a_wave);
  const bool played_on_the_waves_physics = !(j.results.empty());
  ASSERT_TRUE(played_on_the_waves_physics);
  EXPECT_EQ(j.results.back().target, "challenge 15");
  EXPECT_FALSE(j.results.back().ranked);
}

// A game started on the player's kept options is ranked as one that
// applied them in the menus: only where they leave the physics the game
// starts with, and the custom challenge only at the options' own number.
TEST(ModeResults, AGameStartedOnKeptOptionsIsRankedOnlyOnTheStartUpPhysics) {
  const struct {
    const char* what;
    OptionValues options;
    int16_t line;  // of the challenge menu
    const char* target;
    bool ranked;
  } cases[] = {
      {"the options' defaults: another jump interval", {25, 7, 10}, 1, "challenge 15", false},
      {"the start-up physics", {25, 8, 10}, 1, "challenge 15", true},
      {"the start-up physics and the options' own number", {25, 8, 10}, 4, "challenge 25", true},
      {"the start-up physics and another number", {3, 8, 10}, 4, "challenge 3", false},
      {"more gravity", {25, 8, 11}, 1, "challenge 15", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string recording = record(
        [&](Driver& d) {
          d.choose(2);
          d.choose(c.line, {"space"});
          play_out(d);
          d.run_for(0.5);
        },
        1, {}, c.options);
    const Judged j = judge_recording(recording);
    ASSERT_EQ(j.results.size(), 1u);
    EXPECT_EQ(j.results[0].target, c.target);
    EXPECT_EQ(j.results[0].ranked, c.ranked) << j.results[0].unranked;
  }
}

}  // namespace
}  // namespace quobs::testing
