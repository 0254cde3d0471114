/*
 * Drives the quob rules through whole frames and checks the state they leave: launching, flight,
 * bouncing, splashing, boarding the boat, getting home and the end of a round. Each test arranges
 * the fixture's playfield, session and rules, then runs one frame of motion or one launch check
 * and reads the records, score, tones and random state back. Most collision tests place a quob one
 * step short of a boundary, so that the frame's own motion carries it onto the exact coordinate
 * under test. Random behaviour is checked by copying the generator before the call and repeating
 * the expected draws on the copy; equal end states prove that no draw was added, dropped or left
 * out.
 */
#include "play/quobs.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include "hosts/headless/headless_host.hpp"
#include "pc/dos.hpp"
#include "pc/pc.hpp"
#include "play_fixture.hpp"

namespace quobs::testing {
namespace {

// The quobs' parts of the state, and a PC on the headless host for the
// clock the click launch reads and the speaker the tones go to.
class QuobsTest : public ::testing::Test {
 protected:
  // The headless host drops its tones unless told to keep them, so without this the tone checks
  // would see an empty list and host.tones[0] would have no element to read.
  QuobsTest() { host.keep_tones = true; }
  // Hands out a reference into the field's own table, so a test can hold it across update() and
  // see the record change. Records count from 1.
  Quob& quob(int i) { return field.quobs.at(i); }
  Drifter& boat() { return field.drifters.at(kBoatSlot); }

  void update() { update_quobs(field, rng, session, catcher, rules, machine); }
  // The clock is read at the moment of the call, so a test must advance the host before it
  // triggers a launch.
  void trigger_launches() { launch_triggers(field, rng, session, rules, input, machine.clock()); }

  // Puts an active quob where one step of motion (gravity 0) lands it at
  // (x, y) moving with (vx, vy).
  Quob& quob_arriving(int i, float x, float y, float vx, float vy) {
    // This stays at 0 for the rest of the test, because rules belongs to the fixture. It lets the
    // quob keep its given vy through the step: for y 151 and vy 2 it starts at 149 and arrives at
    // 151 still moving at 2.
    rules.gravity = 0.0f;
    Quob& q = quob(i);
    // Clears what an earlier case left in the record, such as its angle, before the new values go
    // in.
    q = Quob{};
    q.x = x - vx;
    q.y = y - vy;
    q.vx = vx;
    q.vy = vy;
    q.look = 3;
    q.spin = 1;
    q.active = 1;
    return q;
  }

  std::vector<float> tone_frequencies() const {
    std::vector<float> f;
    for (const auto& t : host.tones) f.push_back(t.frequency);
    return f;
  }

  Playfield field = parked_playfield();
  Rng rng = seeded_rng();
  Session session;
  Catcher catcher;
  Rules rules;
  Input input;
  // Must be declared before machine, which is built from it; members are initialised in order of
  // declaration.
  hosts::HeadlessHost host;
  pc::Pc machine{host, pc::Dos()};
};

TEST_F(QuobsTest, LaunchParametersDrawVxLookSpinInOrderAndStayInRange) {
  std::set<int> looks, spins;
  for (uint32_t seed = 1; seed <= 400; ++seed) {
    rng.seed(seed);
    // Taken before the call, so the copy can repeat the same draws independently of the function.
    Rng copy = rng;
    LaunchParameters p = random_launch_parameters(rng);
    // The three declarators are evaluated from left to right, which fixes the draws as vx, look,
    // spin. Swapping any two in the function would fail the checks below.
    float r1 = copy.next(), r2 = copy.next(), r3 = copy.next();
    EXPECT_EQ(p.vx, -(0.5f + 0.5f * r1));
    // A draw lies in [0, 1), so this gives 1 to 8: 0.99 * 8 is 7.92, which floors to 7 and becomes
    // 8.
    EXPECT_EQ(p.look, static_cast<int>(std::floor(r2 * 8.0f)) + 1);
    EXPECT_EQ(p.spin, static_cast<int>(std::floor(r3 * 4.0f)) + 1);
    EXPECT_EQ(rng.state, copy.state) << "exactly three draws";
    // Open at one end and closed at the other: a draw of 0 gives exactly -0.5, while a draw never
    // reaches the 1 that would give -1.
    EXPECT_GT(p.vx, -1.0f);
    EXPECT_LE(p.vx, -0.5f);
    EXPECT_EQ(p.x, 300);
    EXPECT_EQ(p.y, 23);
    EXPECT_EQ(p.vy, -1.3f);
    looks.insert(p.look);
    spins.insert(p.spin);
  }
  // Over 400 seeds each value must turn up, which a range check alone would not show.
  EXPECT_EQ(looks, (std::set<int>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(spins, (std::set<int>{1, 2, 3, 4}));
}

TEST_F(QuobsTest, LaunchFillsTheFirstFreeRecord) {
  session.game_mode = MODE_PRACTISE;
  // Occupies the first record, so the launch has to pass over it and use the second.
  quob(1).active = 1;
  launch_quob(session, field, 300, 23, 4, -0.75f, -1.3f, 2);
  const Quob& q = quob(2);
  EXPECT_EQ(q.active, 1);
  EXPECT_EQ(q.x, 300.0f);
  EXPECT_EQ(q.y, 23.0f);
  EXPECT_EQ(q.look, 4);
  EXPECT_EQ(q.vx, -0.75f);
  EXPECT_EQ(q.vy, -1.3f);
  EXPECT_EQ(q.spin, 2);
  EXPECT_EQ(q.angle, 0);
  EXPECT_EQ(session.jumped_count, 0) << "practise does not count launches";
}

TEST_F(QuobsTest, ChallengeOfFifteenRefusesTheSixteenthAndFinishesWhenTheTableEmpties) {
  session.game_mode = MODE_CHALLENGE;
  session.quob_limit = 15;
  // One launch more than the table holds: ten fill it and the eleventh finds no free record.
  for (int i = 0; i < 11; ++i) launch_quob(session, field, 300, 23, 1, -0.5f, -1.3f, 1);
  EXPECT_EQ(session.jumped_count, 10) << "a launch into a full table is not counted";
  for (int i = 1; i <= 5; ++i) quob(i).active = 0;
  for (int i = 0; i < 5; ++i) launch_quob(session, field, 300, 23, 1, -0.5f, -1.3f, 1);
  EXPECT_EQ(session.jumped_count, 15);
  // Makes room, so that the next launch can be refused only because of the limit and not because
  // the table is full.
  quob(1).active = 0;
  launch_quob(session, field, 300, 23, 1, -0.5f, -1.3f, 1);
  EXPECT_EQ(quob(1).active, 0) << "16th launch refused";
  EXPECT_EQ(session.jumped_count, 15);

  // The limit is reached, but records 2 to 10 are still active, and the round ends only when both
  // conditions hold.
  update();
  EXPECT_EQ(session.finish_phase, FinishPhase::playing) << "quobs still in flight";
  for (int i = 1; i <= kQuobRecords; ++i) quob(i).active = 0;
  update();
  EXPECT_EQ(session.finish_phase, FinishPhase::no_quob_left);
}

TEST_F(QuobsTest, ChallengeDoesNotFinishBeforeItsLimitIsLaunched) {
  session.game_mode = MODE_CHALLENGE;
  session.quob_limit = 15;
  // The table is empty here but one launch is still owed, the other half of the finish condition.
  session.jumped_count = 14;
  update();
  EXPECT_EQ(session.finish_phase, FinishPhase::playing);
}

TEST_F(QuobsTest, WavesCountAndFinishOnlyWithALimit) {
  session.game_mode = MODE_WAVES;
  session.quob_limit = 0;
  for (int i = 0; i < 40; ++i) {
    launch_quob(session, field, 300, 23, 1, -0.5f, -1.3f, 1);
    ASSERT_EQ(quob(1).active, 1) << "an unlimited wave never stops launching";
    // Freed each time so that 40 launches never run into a full table, which would hide whether a
    // limit stopped them.
    quob(1).active = 0;
  }
  EXPECT_EQ(session.jumped_count, 0);
  update();
  EXPECT_EQ(session.finish_phase, FinishPhase::playing);

  session.quob_limit = 2;
  // The third launch has a free record but is over the limit of 2, so the count stays at 2.
  for (int i = 0; i < 3; ++i) launch_quob(session, field, 300, 23, 1, -0.5f, -1.3f, 1);
  EXPECT_EQ(session.jumped_count, 2);
  EXPECT_EQ(quob(3).active, 0) << "the free record is given up at the limit";
  quob(1).active = quob(2).active = 0;
  update();
  EXPECT_EQ(session.finish_phase, FinishPhase::no_quob_left);
}

TEST_F(QuobsTest, AngleWrapsIntoRange) {
  struct Case {
    int16_t angle, spin, expected;
  };
  // Angles stay within 0 to 359: 350 + 25 is 375 and wraps to 15, 10 - 25 is -15 and wraps to 345,
  // and 355 + 5 is exactly 360 and becomes 0.
  for (Case c : {Case{350, 25, 15}, Case{10, -25, 345}, Case{355, 5, 0}, Case{0, -1, 359},
                 Case{100, 20, 120}}) {
    Quob& q = quob_arriving(1, 150.0f, 50.0f, 0.0f, 1.0f);
    q.angle = c.angle;
    q.spin = c.spin;
    update();
    EXPECT_EQ(q.angle, c.expected) << c.angle << " + " << c.spin;
  }
}

TEST_F(QuobsTest, MotionMovesBeforeGravityChangesVelocity) {
  rules.gravity = 0.1f;
  Quob& q = quob(1);
  // The initialiser is positional, with vx and vy as the fourth and fifth values, so reordering
  // the struct's fields would change what this test sets up. With vy 1.0 the quob must reach 21.0;
  // applying gravity first would give 21.1.
  q = Quob{10.0f, 20.0f, 1, -0.5f, 1.0f, 0, 0, 1};
  update();
  EXPECT_EQ(q.x, 9.5f);
  EXPECT_EQ(q.y, 21.0f);
  EXPECT_EQ(q.vy, 1.0f + 0.1f);
}

// A whole flight from the launch point to the water, frame by frame in
// single precision: sums kept in a wider type drift from these values
// (the splash would land at y 185.000007 instead of 184.999954).
TEST_F(QuobsTest, FlightFollowsSinglePrecisionArithmeticFrameByFrame) {
  session.game_mode = MODE_PRACTISE;
  rules.gravity = 0.1f;
  catcher.catcher_x = -1000;  // nothing to bounce on
  launch_quob(session, field, 300, 23, 2, -0.75f, -1.3f, 3);
  const Quob& q = quob(1);
  // Kept in float and updated in the same order as the game, position before velocity, since the
  // comparisons below are for exact equality.
  float x = 300.0f, y = 23.0f, vy = -1.3f;
  int frames = 0;
  // The cap ends the test if the quob never reaches the water.
  while (q.active != 0 && frames < 1000) {
    update();
    ++frames;
    x += -0.75f;
    y += vy;
    vy += 0.1f;
    // Also compared on the frame that frees the record, so freeing must leave the position in
    // place.
    ASSERT_EQ(q.x, x) << "frame " << frames;
    ASSERT_EQ(q.y, y) << "frame " << frames;
    ASSERT_EQ(q.vy, vy) << "frame " << frames;
  }
  EXPECT_EQ(frames, 72);
  EXPECT_EQ(field.particles.at(1).y, 184.999954f) << "the splash burst starts at the quob";
  // 72 frames at -0.75 carry the quob from 300 to 246.
  EXPECT_EQ(field.swimmers.at(1).x, 246);
}

// The bounce window, closed on all four sides, with the catcher at (100, 151).
TEST_F(QuobsTest, BounceWindowIsClosedOnAllFourSides) {
  struct Case {
    float x, y, vy;
    bool bounces;
  };
  // For a catcher at x 100 the window runs from 92 to 136. Its height depends on the speed: at vy
  // 2 it reaches from 151 - 2 * 2 = 147 down to 151. The near misses are off by 1/16, which a
  // float holds exactly, so rounding cannot blur an edge.
  const Case cases[] = {
      {92.0f, 151.0f, 2.0f, true},       // left edge
      {91.9375f, 151.0f, 2.0f, false},   // just left
      {136.0f, 151.0f, 2.0f, true},      // right edge
      {136.0625f, 151.0f, 2.0f, false},  // just right
      {110.0f, 151.0f, 2.0f, true},      // on the catcher's top
      {110.0f, 151.0625f, 2.0f, false},  // just below it
      {110.0f, 147.0f, 2.0f, true},      // catcher_y - 2 * vy
      {110.0f, 146.9375f, 2.0f, false},  // just above that
      {110.0f, 151.0f, -2.0f, false},    // rising through the catcher
      {110.0f, 150.0f, -0.5f, false},    // rising slowly
  };
  for (const Case& c : cases) {
    // A bounce changes the tones, the score and the catcher's speed, so each is reset here to keep
    // one case from passing on the results of another.
    host.tones.clear();
    session.game_mode = MODE_CHALLENGE;
    session.score = 0;
    catcher.catcher_x = 100;
    catcher.catcher_y = 151;
    catcher.catcher_vy = 0;
    Quob& q = quob_arriving(1, c.x, c.y, 0.0f, c.vy);
    update();
    SCOPED_TRACE(::testing::Message() << "x " << c.x << " y " << c.y << " vy " << c.vy);
    if (c.bounces) {
      EXPECT_EQ(q.vy, -c.vy);
      EXPECT_EQ(session.score, 50);
      EXPECT_EQ(catcher.catcher_vy, -3);
      EXPECT_EQ(tone_frequencies(), (std::vector<float>{200.0f, 400.0f}));
      EXPECT_EQ(host.tones[0].ticks, 0.5f);
      EXPECT_EQ(q.vx, 0.0f);
    } else {
      EXPECT_EQ(q.vy, c.vy);
      EXPECT_EQ(session.score, 0);
      EXPECT_TRUE(host.tones.empty());
    }
  }
}

TEST_F(QuobsTest, BounceSpinFollowsTheCatchersLastMove) {
  struct Case {
    int16_t spin, last_move, expected;
  };
  // Moves smaller than 3 keep the size of the spin, and a negative one flips its sign. From 3 on,
  // the old spin is replaced: 5 for each whole 3 in the move, with the move's sign, up to 25. A
  // move of -10 holds three whole 3s and gives -15; -100 stops at -25.
  const Case cases[] = {
      {3, 0, 3},     {3, 2, 3},   {3, -2, -3}, {-3, -2, 3},    {-4, 1, -4},
      {2, 3, 5},     {2, -5, -5}, {2, 6, 10},  {2, -10, -15},  {2, 11, 15},
      {2, -12, -20}, {2, 14, 20}, {1, 15, 25}, {1, -100, -25},
  };
  for (const Case& c : cases) {
    catcher.catcher_x = 100;
    catcher.catcher_y = 151;
    catcher.last_catcher_move = c.last_move;
    Quob& q = quob_arriving(1, 110.0f, 151.0f, 0.0f, 2.0f);
    q.spin = c.spin;
    update();
    EXPECT_EQ(q.spin, c.expected) << "spin " << c.spin << " after move " << c.last_move;
  }
}

TEST_F(QuobsTest, SlowLeftwardCatcherNegatesSpinAtEveryBounce) {
  catcher.catcher_x = 100;
  catcher.last_catcher_move = -1;
  Quob& q = quob_arriving(1, 110.0f, 151.0f, 0.0f, 2.0f);
  q.spin = 4;
  for (int16_t expected : {-4, 4, -4}) {
    // The last bounce left the quob rising, so it is aimed at the catcher again by hand.
    // quob_arriving would reset the spin, which has to carry over from one bounce to the next.
    q.y = 149.0f;
    q.vy = 2.0f;
    update();
    EXPECT_EQ(q.spin, expected);
  }
}

TEST_F(QuobsTest, HomeEdgeIsXZeroInclusive) {
  session.game_mode = MODE_CHALLENGE;
  Quob& q = quob_arriving(1, 0.001f, 100.0f, 0.0f, 1.0f);
  update();
  EXPECT_EQ(q.active, 1);
  EXPECT_EQ(session.saved_count, 0);

  // Refills record 1, so q still refers to the quob being checked.
  quob_arriving(1, 0.0f, 100.0f, 0.0f, 1.0f);
  update();
  EXPECT_EQ(q.active, 0);
  EXPECT_EQ(session.saved_count, 1);
  EXPECT_EQ(session.score, 250);
  EXPECT_EQ(tone_frequencies(), (std::vector<float>{200.0f, 300.0f, 400.0f}));
  for (const auto& t : host.tones) EXPECT_EQ(t.ticks, 0.2f);
}

TEST_F(QuobsTest, PractiseScoresNothingButCountsSaves) {
  session.game_mode = MODE_PRACTISE;
  catcher.catcher_x = 100;
  // One quob bounces and another gets home in the same frame, so both ways of scoring are tried in
  // practise.
  quob_arriving(1, 110.0f, 151.0f, 0.0f, 2.0f);
  quob_arriving(2, -1.0f, 100.0f, 0.0f, 1.0f);
  update();
  EXPECT_EQ(quob(1).vy, -2.0f) << "bounced";
  EXPECT_EQ(session.saved_count, 1);
  EXPECT_EQ(session.score, 0);
}

// The menus' scene and practise count their homes for as long as they are
// left running; that count stops at the 16-bit limit rather than ending
// the game. Every scored mode counts each home exactly.
TEST_F(QuobsTest, UnscoredHomesStopAtTheLimitScoredOnesCountExactly) {
  struct Case {
    Mode mode;
    int16_t before, after;
  };
  // The unscored modes are tried at 32767, where one more must leave the count alone. The scored
  // modes are tried only up to the step from 32766 to 32767.
  const Case cases[] = {{MODE_MENU, 32767, 32767},      {MODE_PRACTISE, 32767, 32767},
                        {MODE_MENU, 32766, 32767},      {MODE_PRACTISE, 9, 10},
                        {MODE_CHALLENGE, 32766, 32767}, {MODE_TIME_TRIAL, 4, 5},
                        {MODE_WAVES, 32766, 32767}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " from " << c.before);
    session.game_mode = c.mode;
    session.saved_count = c.before;
    quob_arriving(1, -1.0f, 100.0f, 0.0f, 1.0f);
    update();
    EXPECT_EQ(quob(1).active, 0);
    EXPECT_EQ(session.saved_count, c.after);
  }
}

TEST_F(QuobsTest, AddScoreOnlyCountsAboveThePractiseMode) {
  struct Case {
    Mode mode;
    int32_t score;
  };
  for (const Case& c :
       {Case{MODE_MENU, 100000}, Case{MODE_PRACTISE, 100000}, Case{MODE_CHALLENGE, 100250},
        Case{MODE_TIME_TRIAL, 100250}, Case{MODE_WAVES, 100250}}) {
    session.game_mode = c.mode;
    // Already beyond what 16 bits can hold, so the total has to be kept in the wider type.
    session.score = 100000;
    add_score(session, 250);
    EXPECT_EQ(session.score, c.score) << "mode " << c.mode;
  }
}

TEST_F(QuobsTest, SplashBurstsAndLeavesASwimmer) {
  session.game_mode = MODE_CHALLENGE;
  Quob& q = quob_arriving(1, 150.4f, 181.0f, 0.0f, 1.0f);
  q.look = 6;
  // Copied before the frame runs, so that it can replay the draws of the splash.
  Rng copy = rng;
  update();
  EXPECT_EQ(q.active, 0);
  EXPECT_EQ(tone_frequencies(), (std::vector<float>{50.0f}));
  EXPECT_EQ(host.tones[0].ticks, 1.0f);

  // One draw for the colour band, then vx, vy, colour for each droplet.
  int base = static_cast<int>(std::floor(copy.next() * 32.0f)) * 8;
  // Each droplet uses three draws, in this order. The colour band starts at a multiple of 8: a
  // first draw of 0.5 gives 16 * 8 = 128, and the droplets then take colours from 128 to 143.
  for (int i = 1; i <= 50; ++i) {
    const Particle& p = field.particles.at(i);
    float vx = copy.next() * 4.0f - 2.0f;
    float vy = -(copy.next() * 3.0f + 1.0f);
    int colour = static_cast<int>(std::nearbyint(static_cast<float>(base) + copy.next() * 15.0f));
    ASSERT_EQ(p.x, 150.4f);
    ASSERT_EQ(p.y, 181.0f);
    ASSERT_EQ(p.vx, vx);
    ASSERT_EQ(p.vy, vy);
    ASSERT_EQ(p.colour, colour);
    ASSERT_EQ(p.ax, -0.04f);
    ASSERT_EQ(p.ay, 0.01f);
    ASSERT_EQ(p.lifetime, 0);
  }
  // One draw for the band and three for each of 50 droplets make 151; equal states show that the
  // frame drew nothing else.
  EXPECT_EQ(rng.state, copy.state);
  // A particle with colour 0 counts as unused, so this total depends on the fixed seed giving no
  // droplet that colour.
  EXPECT_EQ(particles_in_use(field), 50);

  const Swimmer& s = field.swimmers.at(1);
  // The swimmer's position is whole, so 150.4 becomes 150, while its y is 170 and not the 181
  // where the quob went in.
  EXPECT_EQ(s.x, 150);
  EXPECT_EQ(s.y, 170);
  EXPECT_EQ(s.look, 6);
  EXPECT_EQ(s.phase, 0);
  EXPECT_EQ(session.score, 0) << "a splash scores nothing";
}

TEST_F(QuobsTest, SplashWithEverySwimmerRowTakenLeavesNoSwimmer) {
  for (int row = 1; row <= kSwimmerRows; ++row)
    field.swimmers.at(row) = Swimmer{static_cast<int16_t>(row * 10), 170, 2, 0};
  Quob& q = quob_arriving(1, 150.0f, 185.0f, 0.0f, 1.0f);
  update();
  EXPECT_EQ(q.active, 0);
  EXPECT_EQ(particles_in_use(field), 50);
  for (int row = 1; row <= kSwimmerRows; ++row) EXPECT_EQ(field.swimmers.at(row).x, row * 10);
}

// Freeing a record does not end its turn: the later steps still test it.
TEST_F(QuobsTest, SplashAndHomeInOneFrameCountForBoth) {
  session.game_mode = MODE_CHALLENGE;
  // Arrives on the water line and the home edge at once. The tone order below shows that the
  // splash is handled before the homecoming.
  quob_arriving(1, 0.0f, 180.0f, 0.0f, 1.0f);
  update();
  EXPECT_EQ(session.saved_count, 1);
  EXPECT_EQ(session.score, 250);
  EXPECT_EQ(field.swimmers.at(1).look, 3);
  EXPECT_EQ(field.swimmers.at(1).x, 0);
  EXPECT_EQ(particles_in_use(field), 50);
  EXPECT_EQ(tone_frequencies(), (std::vector<float>{50.0f, 200.0f, 300.0f, 400.0f}));
}

TEST_F(QuobsTest, BoardingAtTheHomeEdgeAlsoCountsAsSaved) {
  session.game_mode = MODE_CHALLENGE;
  // Puts the boat's boarding window at x -18 to 18, so that it covers the home edge at 0.
  boat().x = -10;
  boat().y = 170;
  Quob& q = quob_arriving(1, 0.0f, 170.0f, 0.0f, 2.0f);
  update();
  EXPECT_EQ(q.active, 0);
  EXPECT_EQ(field.seats.at(1), 3);
  EXPECT_EQ(session.saved_count, 1);
  EXPECT_EQ(session.score, 250);
}

TEST_F(QuobsTest, BoardingFillsTheFirstEmptySeatAndSendsTheBoatAway) {
  struct Case {
    float x, y, vy;
    bool boards;
  };
  // Boat at (100, 170): x window 92..128, y window 170 - vy .. 170.
  const Case cases[] = {
      {92.0f, 170.0f, 2.0f, true},     {128.0f, 170.0f, 2.0f, true},
      {91.9375f, 170.0f, 2.0f, false}, {128.0625f, 170.0f, 2.0f, false},
      {110.0f, 168.0f, 2.0f, true},    {110.0f, 167.9375f, 2.0f, false},
      {110.0f, 170.0f, -2.0f, false},
  };
  for (const Case& c : cases) {
    // Seats and boat are rebuilt for each case, because a successful boarding fills seat 2 and
    // sets the boat leaving. Seat 1 is taken, so the first empty one is seat 2.
    for (int seat = 1; seat <= kSeats; ++seat) field.seats.at(seat) = 0;
    field.seats.at(1) = 7;
    field.boat = Boat{1, BoatState::boarding, 0, 0, 0};
    boat().x = 100;
    boat().y = 170;
    Quob& q = quob_arriving(1, c.x, c.y, 0.0f, c.vy);
    q.look = 5;
    update();
    SCOPED_TRACE(::testing::Message() << "x " << c.x << " y " << c.y << " vy " << c.vy);
    if (c.boards) {
      EXPECT_EQ(q.active, 0);
      EXPECT_EQ(field.seats.at(2), 5);
      EXPECT_EQ(field.boat.passenger_count, 2);
      EXPECT_EQ(field.boat.state, BoatState::leaving);
    } else {
      EXPECT_EQ(q.active, 1);
      EXPECT_EQ(field.seats.at(2), 0);
      EXPECT_EQ(field.boat.state, BoatState::boarding);
    }
  }
}

TEST_F(QuobsTest, BoardingWithEverySeatTakenLetsTheQuobFlyOn) {
  // With no empty seat the quob stays active even though its position is inside the window.
  for (int seat = 1; seat <= kSeats; ++seat) field.seats.at(seat) = 1;
  field.boat.passenger_count = 5;
  boat().x = 100;
  boat().y = 170;
  Quob& q = quob_arriving(1, 110.0f, 170.0f, 0.0f, 2.0f);
  update();
  EXPECT_EQ(q.active, 1);
  EXPECT_EQ(field.boat.passenger_count, 5);
}

TEST_F(QuobsTest, AttractTargetFollowsTheLastLowQuobOrWaitsUnderTheLaunchPoint) {
  session.game_mode = MODE_MENU;
  quob_arriving(1, 50.0f, 100.0f, 0.0f, 2.0f);
  quob_arriving(2, 80.5f, 100.0f, 0.0f, 2.0f);
  quob_arriving(3, 200.0f, 62.0f, 0.0f, 2.0f);  // y - vy = 60: not low enough
  update();
  // Quob 2 arrives at 80.5 and the target lies 15 to its left, at 65.5. Quob 1 would have given
  // 35, so a later record replaces an earlier one.
  EXPECT_EQ(catcher.attract_target_x, 66) << "quob 2 wins; 65.5 rounds to even";

  for (int i = 1; i <= kQuobRecords; ++i) quob(i).active = 0;
  update();
  EXPECT_EQ(catcher.attract_target_x, 270);

  session.game_mode = MODE_PRACTISE;
  // A value that steering would not produce here, so any write outside the menus shows.
  catcher.attract_target_x = 5;
  quob_arriving(1, 50.0f, 100.0f, 0.0f, 2.0f);
  update();
  EXPECT_EQ(catcher.attract_target_x, 5) << "steering only in the menus";
}

TEST_F(QuobsTest, ClickLaunchNeedsTheLeftButtonAndASecondSinceTheLastOne) {
  session.game_mode = MODE_PRACTISE;
  session.frame_rate = 0;  // no random launches
  // Puts the clock far enough on that a summon time of 0 is more than a second old.
  host.advance(5.0);
  const float now = machine.clock();
  struct Case {
    int16_t buttons;
    float summon_time;
    bool launches;
  };
  // The buttons are a bit mask with the left one in bit 0, so 3 launches and 2 does not. The times
  // lie on both sides of one second: 0.5 s ago is refused and 1.2 s ago is accepted.
  const Case cases[] = {
      {1, 0.0f, true},  {3, 0.0f, true},        {0, 0.0f, false},
      {2, 0.0f, false}, {1, now - 0.5f, false}, {1, now - 1.2f, true},
  };
  for (const Case& c : cases) {
    quob(1).active = 0;
    input.mouse_buttons = c.buttons;
    session.summon_time = c.summon_time;
    trigger_launches();
    EXPECT_EQ(quob(1).active, c.launches ? 1 : 0) << "buttons " << c.buttons;
    // A refused click must leave the time as it was; otherwise holding the button down would keep
    // pushing the next launch away.
    EXPECT_EQ(session.summon_time, c.launches ? now : c.summon_time);
  }
}

TEST_F(QuobsTest, ClickLaunchIntoAFullTableStillRestartsTheWait) {
  // Leaves no free record, so the click cannot launch, yet the wait must begin again from now.
  for (int i = 1; i <= kQuobRecords; ++i) quob(i).active = 1;
  host.advance(5.0);
  input.mouse_buttons = 1;
  trigger_launches();
  EXPECT_EQ(session.summon_time, machine.clock());
}

TEST_F(QuobsTest, RandomLaunchFiresWhenTheScaledDrawFloorsToOne) {
  session.game_mode = MODE_PRACTISE;
  session.frame_rate = 1;
  rules.jump_interval = 2.0f;  // fires for draws in [0.5, 1)
  Rng copy = rng;
  int expected = 0, launched = 0;
  for (int frame = 0; frame < 300; ++frame) {
    float r = copy.next();
    // Repeats the launch test on the copy: with a rate of 1 and an interval of 2, a draw of 0.7
    // scales to 1.4 and fires, while 0.3 scales to 0.6 and does not.
    if (std::floor(r * 1.0f * 2.0f) == 1.0f) {
      ++expected;
      // A launch takes three more draws for vx, look and spin; without skipping them the copy
      // would fall out of step after the first launch.
      copy.next(), copy.next(), copy.next();
    }
    trigger_launches();
    launched += quob(1).active;
    // Frees the record so that the next launch lands in it again and adds exactly 1 to the count.
    quob(1).active = 0;
  }
  EXPECT_EQ(launched, expected);
  // About half of the 300 frames should fire, so this keeps the equality above from holding with
  // hardly any launches.
  EXPECT_GT(expected, 100);
  EXPECT_EQ(rng.state, copy.state);
}

TEST_F(QuobsTest, NoRandomLaunchWithoutAFrameRateOrAnInterval) {
  session.game_mode = MODE_PRACTISE;
  struct Case {
    int16_t frame_rate;
    float jump_interval;
  };
  // Either zero makes the scaled draw 0, whose floor is never the 1 that fires a launch.
  for (Case c : {Case{0, 3.5f}, Case{70, 0.0f}}) {
    session.frame_rate = c.frame_rate;
    rules.jump_interval = c.jump_interval;
    for (int frame = 0; frame < 2000; ++frame) trigger_launches();
    EXPECT_EQ(quob(1).active, 0) << c.frame_rate << " " << c.jump_interval;
  }
}

}  // namespace
}  // namespace quobs::testing
