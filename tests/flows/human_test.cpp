// The player with a person's limits: what it sees, how far its hand goes,
// and how its two habits differ.
#include "support/human.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "flows/flow_fixture.hpp"

namespace quobs::testing {
namespace {

constexpr double kPassMs = 1000.0 / 70;

// A quob just launched from the tower, and where it first comes down.
Sight one_quob() {
  Sight s;
  Quob& q = s.quobs[0];
  q.x = 300, q.y = 23, q.vx = -0.75f, q.vy = -1.3f, q.active = 1;
  return s;
}

TEST(Human, ActsOnAnOldPictureWithALimitedHand) {
  for (const HumanProfile& profile : kProfiles) {
    SCOPED_TRACE(std::string(profile.name));
    Human human(profile, 7);
    const Sight empty, quob = one_quob();
    const float landing = plan_landings(quob).front().x;
    int hand = 20;
    double ms = 0;
    // The sky is empty until the quob shows at pass 10.
    for (int pass = 0; pass < 400; ++pass, ms += kPassMs) {
      human.see(pass < 10 ? empty : quob, ms);
      const int next = human.move(hand, ms);
      EXPECT_LE(std::abs(next - hand), profile.step);
      const bool quob_seen = ms - profile.delay_ms >= 10 * kPassMs - 1e-9;
      if (!quob_seen) {
        EXPECT_EQ(next, hand) << "moved at " << ms << " ms before the quob could be seen";
        // Nothing seen at all at first; then an empty sky, where it calls one.
        EXPECT_EQ(human.calls(1, hand, ms), ms >= profile.delay_ms);
      } else {
        EXPECT_FALSE(human.calls(1, hand, ms));
      }
      hand = next;
    }
    // Under the landing, give or take the aim.
    EXPECT_NEAR(hand, landing - 14, 4 * profile.aim_spread);
  }
}

// A quob played out on the playfield model, the catcher at the hand's x in
// every pass, until it is home or in the water; the passes in which it
// bounced, and whether it got home.
struct Trip {
  std::vector<int> bounces;
  bool home = false;
};
Trip play_out(const HumanPlayer& player, Sight world, int hand) {
  Human human(player, 3);
  Trip trip;
  double ms = 0;
  for (int pass = 1; pass < 2000 && world.in_air() > 0; ++pass, ms += kPassMs) {
    human.see(world, ms);
    hand = human.move(hand, ms);
    const Quob before = world.quobs[0];
    world = sight_after(world, {hand});
    const Quob& q = world.quobs[0];
    if (q.active != 0 && before.vy > 0 && q.vy < 0) trip.bounces.push_back(pass);
    if (q.active == 0) trip.home = before.x + before.vx <= 0;
  }
  return trip;
}

TEST(Human, AnticipatingGetsUnderEachLandingSoonerThanActingOnTheLatePicture) {
  for (const HumanProfile& profile : kProfiles) {
    SCOPED_TRACE(std::string(profile.name));
    Sight world = one_quob();
    world.gravity = 0.2f;
    // Start under the first landing: the habits part at the first bounce,
    // after which only the one that knows it bounced heads on at once.
    const int start = static_cast<int>(std::lround(plan_landings(world).front().x - 14));
    const Trip present = play_out({profile, Habit::present}, world, start);
    const Trip ahead = play_out({profile, Habit::anticipating}, world, start);
    EXPECT_TRUE(ahead.home);
    EXPECT_GE(ahead.bounces.size(), present.bounces.size());
    EXPECT_GE(ahead.bounces.size(), 4u) << "bounces on the way home, from x 300 at 0.75 a pass";
  }
}

TEST(Human, AnticipatingCallsOnlyWithTheHandOverTheTowerAndNothingAboutToLand) {
  for (const HumanProfile& profile : kProfiles) {
    SCOPED_TRACE(std::string(profile.name));
    Human present({profile, Habit::present}, 5), ahead({profile, Habit::anticipating}, 5);
    const Sight empty;
    int hand_present = 20, hand_ahead = 20;
    bool called_far = false, called_near = false;
    double ms = 0;
    for (int pass = 0; pass < 200; ++pass, ms += kPassMs) {
      present.see(empty, ms);
      ahead.see(empty, ms);
      if (ms >= profile.delay_ms) {
        EXPECT_TRUE(present.calls(1, hand_present, ms));
      }
      // The present habit calls wherever its hand is, and leaves it there.
      hand_present = present.move(hand_present, ms);
      EXPECT_EQ(hand_present, 20);
      const bool call = ahead.calls(1, hand_ahead, ms);
      (hand_ahead < 150 ? called_far : called_near) |= call;
      hand_ahead = ahead.move(hand_ahead, ms);
    }
    EXPECT_FALSE(called_far);
    EXPECT_TRUE(called_near);
    EXPECT_GT(hand_ahead, 200) << "waits where a new quob comes down";

    // With the hand in place, a quob about to land still holds the call
    // back, though two in the air are allowed.
    Sight landing = one_quob();
    landing.quobs[0].y = 140, landing.quobs[0].vy = 3, landing.quobs[0].x = 250;
    Human ready({profile, Habit::anticipating}, 5);
    for (int pass = 0; pass < 30; ++pass) ready.see(landing, pass * kPassMs);
    EXPECT_FALSE(ready.calls(2, hand_ahead, 29 * kPassMs));
  }
}

// A player does not see its own aim's error: with an empty sky it waits
// where it aimed for the spot a new quob comes down, and calls from there
// even when that aim is well off the spot (else it would wait for ever).
TEST(Human, AnticipatingCallsOnceItsHandIsWhereItAimedHoweverFarOff) {
  const HumanPlayer player{kCasual, Habit::anticipating};
  const Sight empty;
  const int spot = static_cast<int>(std::lround(plan_landings(one_quob()).front().x - 14));
  int far_off = 0;
  for (uint32_t seed = 1; seed <= 20000 && far_off < 3; ++seed) {
    Human human(player, seed);
    int hand = 20;
    double ms = 0;
    for (int pass = 0; pass < 150; ++pass, ms += kPassMs) {
      human.see(empty, ms);
      hand = human.move(hand, ms);
    }
    if (std::abs(hand - spot) <= 16) continue;
    ++far_off;
    human.see(empty, ms);
    EXPECT_TRUE(human.calls(1, hand, ms)) << "seed " << seed << ": waits at " << hand;
  }
  EXPECT_EQ(far_off, 3) << "aims more than 16 pixels off, with an error of 5 pixels";
}

// Quobs high over the middle of the playfield, rising: none comes down for
// about a second.
Sight rising(int count) {
  Sight s;
  for (int k = 0; k < count; ++k) {
    Quob& q = s.quobs[k];
    q.x = 120.0f + 30.0f * static_cast<float>(k), q.y = 60, q.vx = -0.75f, q.vy = -3, q.active = 1;
  }
  return s;
}

TEST(Human, JugglerKeepsUpWhatItCanHandleAgainstTheClockWhileItsHandIsFree) {
  for (const HumanProfile& profile : kProfiles) {
    SCOPED_TRACE(std::string(profile.name));
    // Whether it calls a quob after watching `sight` for a while, its hand
    // at `hand` and far from the tower unless said.
    auto calls_with = [&](const Sight& sight, bool clock, int hand, Habit habit) {
      Human human({profile, habit}, 5);
      human.against_the_clock(clock);
      for (int pass = 0; pass < 30; ++pass) human.see(sight, pass * kPassMs);
      return human.calls(1, hand, 29 * kPassMs);
    };
    for (int up = 1; up <= 5; ++up) {
      SCOPED_TRACE(up);
      EXPECT_EQ(calls_with(rising(up), true, 20, Habit::juggling), up < profile.keeps_up);
      EXPECT_FALSE(calls_with(rising(up), false, 20, Habit::juggling)) << "no clock, no hurry";
      EXPECT_FALSE(calls_with(rising(up), true, 20, Habit::anticipating));
    }
    // A quob about to come down keeps the hand busy until it is under it.
    Sight landing = one_quob();
    landing.quobs[0].y = 140, landing.quobs[0].vy = 3, landing.quobs[0].x = 100;
    const int under = static_cast<int>(std::lround(plan_landings(landing).front().x - 14));
    EXPECT_FALSE(calls_with(landing, true, under + 60, Habit::juggling));
    EXPECT_TRUE(calls_with(landing, true, under, Habit::juggling));
  }
}

// Played on the game: without a clock the juggler plays every wave as the
// anticipating player does, game for game; against one it keeps more quobs
// up, the more the better it plays.
TEST(HumanHabits, JugglerKeepsMoreUpOnlyAgainstTheClock) {
  const std::vector<ShippedWave> waves = shipped_waves();
  ASSERT_FALSE(waves.empty());
  const WinTable table = win_table(QUOBS_DATA_DIR, waves, 1, 4);
  auto run = [&](const HumanProfile& profile, Habit habit, size_t wave) {
    size_t p = 0;
    while (kPlayers[p].profile.name != profile.name || kPlayers[p].habit != habit) ++p;
    return table.runs.at(p * waves.size() + wave);
  };
  std::array<double, kProfiles.size()> extra{};  // quobs up above the anticipating player's
  int timed = 0;
  for (size_t w = 0; w < waves.size(); ++w) {
    SCOPED_TRACE(waves[w].number);
    timed += table.timed[w];
    for (size_t p = 0; p < kProfiles.size(); ++p) {
      const WaveRun ahead = run(kProfiles[p], Habit::anticipating, w);
      const WaveRun juggler = run(kProfiles[p], Habit::juggling, w);
      if (table.timed[w]) {
        extra[p] += juggler.mean_in_air - ahead.mean_in_air;
      } else {
        EXPECT_EQ(juggler.saved_at, ahead.saved_at);
        EXPECT_EQ(juggler.seconds, ahead.seconds);
      }
    }
  }
  ASSERT_GT(timed, 0);
  EXPECT_GT(extra[0] / timed, 0.2);
  EXPECT_GT(extra[1] / timed, extra[0] / timed);
  EXPECT_GT(extra[2] / timed, extra[1] / timed);
}

// The playfield model the anticipating player works its late picture
// forward with is the game's own: run forward from a pass with the catcher
// where the game had it, it gives every quob still in flight where the game
// has it some passes later.
class HumanModel : public FlowTest {};

TEST_F(HumanModel, WorksThePlayfieldForwardAsTheGameDoes) {
  ASSERT_NO_FATAL_FAILURE(start());
  const ShippedWave wave = shipped_waves().at(9);
  ASSERT_TRUE(enter_wave_code(wave.code));
  ASSERT_TRUE(d().choose(6));
  std::vector<Sight> sights;
  PlayStyle style;
  style.after_each = [&](Game& gm) { sights.push_back(sight_of(gm)); };
  play_wave(40, style);
  ASSERT_GT(sights.size(), 1000u);
  constexpr size_t kAhead = 12;
  int compared = 0, bounced = 0;
  for (size_t k = 0; k + kAhead < sights.size(); ++k) {
    std::vector<int> xs;
    for (size_t i = 1; i <= kAhead; ++i) xs.push_back(sights[k + i].catcher_x);
    const Sight guess = sight_after(sights[k], xs);
    for (size_t r = 0; r < kQuobRecords; ++r) {
      // Only a quob in flight all along: not freed, not launched again.
      bool flying = true;
      for (size_t i = 0; i <= kAhead; ++i) flying &= sights[k + i].quobs[r].active != 0;
      if (!flying || sights[k + kAhead].quobs[r].vx != sights[k].quobs[r].vx) continue;
      const Quob &want = sights[k + kAhead].quobs[r], &got = guess.quobs[r];
      ASSERT_EQ(got.active, want.active) << "pass " << k << ", record " << r + 1;
      ASSERT_EQ(got.x, want.x) << "pass " << k << ", record " << r + 1;
      ASSERT_EQ(got.y, want.y) << "pass " << k << ", record " << r + 1;
      ASSERT_EQ(got.vy, want.vy) << "pass " << k << ", record " << r + 1;
      ++compared;
      bounced += sights[k].quobs[r].vy > 0 && want.vy < 0;
    }
    EXPECT_EQ(guess.catcher_y, sights[k + kAhead].catcher_y) << "pass " << k;
  }
  EXPECT_GT(compared, 1000);
  EXPECT_GT(bounced, 50) << "the stretches compared hold bounces";
}

}  // namespace
}  // namespace quobs::testing
