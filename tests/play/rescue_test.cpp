/*
 * Drives the rescue boat through seeking, travelling, boarding and leaving on a parked playfield,
 * and checks the records it leaves: position, speed, target row, timer and seats. A test places
 * swimmers and the boat, then either calls update_rescue_boat alone to see one decision, or
 * frame() to let the drifters' step carry that decision out as movement. The playfield lives in
 * the fixture, which gtest builds anew for each test, but cases looped over inside one test share
 * it and have to reset what they use.
 */
#include "play/rescue.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "play/effects.hpp"
#include "play_fixture.hpp"

namespace quobs::testing {
namespace {

// The boat on a playfield, with the frame rate its boarding is timed by.
class RescueTest : public ::testing::Test {
 protected:
  Drifter& boat() { return field.drifters.at(kBoatSlot); }
  // One frame of the boat: its state machine, then the drifters' step that
  // moves it and sets its bob.
  void frame() {
    // The state machine must run first: the speed it sets is applied in the same frame, so a boat
    // at 100 that starts leaving is already at 101 when the frame ends.
    update_rescue_boat(field, frame_rate);
    move_and_draw_drifters(field, images, back_buffer);
  }
  // The look is copied to a seat on boarding and the row's look then becomes 0, so a swimmer
  // placed here needs a nonzero one.
  void swimmer(int row, int16_t x, int16_t look = 4) {
    field.swimmers.at(row) = Swimmer{x, 170, look, 0};
  }
  // Clears the speed left by an earlier case, but not the target row, the boarding timer or the
  // passengers.
  void boat_at(int16_t x, BoatState state = BoatState::seeking) {
    boat().x = x;
    boat().dx = 0;
    field.boat.state = state;
  }

  Playfield field = parked_playfield();
  int16_t frame_rate = 0;
  // What moving the drifters draws the boat with and into (the images are
  // blank: these tests look at the boat's records, not its pixels).
  ImageTables images;
  Frame back_buffer{};
};

TEST_F(RescueTest, AtStartUpTheBoatDrivesToItsParkingPlaceAndStays) {
  // The boat overshoots its place by one: frame 9 leaves it at -41 still travelling, and frame 10
  // sets it back to -40 and stops it.
  for (int n = 1; n <= 9; ++n) {
    frame();
    ASSERT_EQ(boat().x, -32 - n) << "frame " << n;
    ASSERT_EQ(field.boat.state, BoatState::travelling);
  }
  for (int n = 10; n <= 30; ++n) {
    frame();
    ASSERT_EQ(boat().x, -40) << "frame " << n;
    ASSERT_EQ(field.boat.state, BoatState::seeking);
    ASSERT_EQ(boat().dx, 0);
  }
}

TEST_F(RescueTest, SeeksTheNearestSwimmerWithTiesToTheLowerRow) {
  struct Case {
    std::vector<std::pair<int, int16_t>> swimmers;  // row, x
    int16_t target;
  };
  // In the first two cases both swimmers are 50 away, with the lower row once on the right and
  // once on the left, so the side cannot be what decides. In the third, row 6 wins at a distance
  // of 1.
  const Case cases[] = {
      {{{4, 50}, {2, 150}}, 2},
      {{{1, 50}, {3, 150}}, 1},
      {{{2, 150}, {4, 50}, {6, 101}}, 6},
      {{{5, 300}}, 5},
  };
  for (const Case& c : cases) {
    for (int row = 1; row <= kSwimmerRows; ++row) field.swimmers.at(row) = Swimmer{};
    for (auto [row, x] : c.swimmers) swimmer(row, x);
    boat_at(100);
    update_rescue_boat(field, frame_rate);
    EXPECT_EQ(field.boat.target_row, c.target);
    EXPECT_EQ(field.boat.state, BoatState::travelling);
  }
}

TEST_F(RescueTest, TravelsTowardsTheTargetAndStopsBesideIt) {
  struct Case {
    int16_t tx, dx;
    BoatState state;
  };
  // Boat at 100: heads left below 112, right above 116, stops for 108..118.
  using enum BoatState;
  // 108 and 118 also lie in the ranges for heading left and right; the speed of 0 expected there
  // shows that stopping wins.
  const Case cases[] = {
      {50, -2, travelling}, {107, -2, travelling}, {108, 0, boarding},   {112, 0, boarding},
      {116, 0, boarding},   {118, 0, boarding},    {119, 2, travelling}, {200, 2, travelling},
  };
  // A long wait holds the boat in boarding; with a rate of 0 the same call would run on past that
  // state.
  frame_rate = 70;
  for (const Case& c : cases) {
    swimmer(1, c.tx);
    boat_at(100, BoatState::travelling);
    // Starting in travelling skips the seek that would pick the row.
    field.boat.target_row = 1;
    update_rescue_boat(field, frame_rate);
    EXPECT_EQ(boat().dx, c.dx) << "swimmer at " << c.tx;
    EXPECT_EQ(field.boat.state, c.state) << "swimmer at " << c.tx;
  }
}

TEST_F(RescueTest, SwimmerAlongsideIsBoardedWithoutMovingAfterAboutASecond) {
  frame_rate = 5;
  swimmer(3, 114, 7);
  boat_at(100);
  frame();
  EXPECT_EQ(field.boat.state, BoatState::boarding) << "seek, travel and board in one call";
  EXPECT_EQ(field.boat.boarding_timer, 1);
  EXPECT_EQ(boat().x, 100);
  // The timer went to 1 in the first frame, so these bring it to 4, one short of the rate of 5.
  for (int n = 2; n <= 4; ++n) frame();
  EXPECT_EQ(field.boat.state, BoatState::boarding);
  frame();
  EXPECT_EQ(field.boat.state, BoatState::leaving);
  EXPECT_EQ(field.boat.passenger_count, 1);
  EXPECT_EQ(field.seats.at(1), 7);
  EXPECT_EQ(field.swimmers.at(3).look, 0);
  EXPECT_EQ(field.boat.target_row, 0);
  EXPECT_EQ(boat().x, 101) << "leaving at once";
}

TEST_F(RescueTest, WithoutAFrameRateOneCallRunsEveryState) {
  frame_rate = 0;
  swimmer(1, 114, 2);
  swimmer(2, 250, 5);
  boat_at(100);
  // Row 1 is nearer (14 against 150) and already alongside, so the boat seeks, stops, boards
  // without a wait, starts leaving, and finds a free seat and a second swimmer.
  update_rescue_boat(field, frame_rate);
  EXPECT_EQ(field.seats.at(1), 2);
  EXPECT_EQ(field.boat.state, BoatState::seeking)
      << "turned back for the other swimmer in the same call";

  // With nobody else waiting, the boat stays in leaving; the count of 1 sends the new passenger to
  // seat 2.
  field.swimmers.at(2) = Swimmer{};
  swimmer(1, 114, 3);
  boat_at(100);
  field.boat.passenger_count = 1;
  update_rescue_boat(field, frame_rate);
  EXPECT_EQ(field.seats.at(2), 3);
  EXPECT_EQ(field.boat.state, BoatState::leaving);
  EXPECT_EQ(boat().dx, 1);
}

TEST_F(RescueTest, FifthPassengerTakesTheBoatOffTheScreenBeforeTheOthersAreFetched) {
  frame_rate = 1;
  for (int seat = 1; seat <= 4; ++seat) field.seats.at(seat) = 1;
  field.boat.passenger_count = 4;
  swimmer(1, 114, 8);
  // This swimmer would turn back a boat with a free seat, so it shows that a full one keeps going.
  swimmer(2, 20, 6);
  boat_at(100);
  frame();
  ASSERT_EQ(field.boat.passenger_count, 5);
  ASSERT_EQ(field.seats.at(5), 8);
  while (boat().x <= 360) {
    ASSERT_EQ(field.boat.state, BoatState::leaving);
    ASSERT_EQ(field.boat.passenger_count, 5);
    frame();
  }
  EXPECT_EQ(boat().x, 361);
  // The frame that reached 361 moved the boat after its state was checked, so the seats are
  // emptied only now.
  frame();
  EXPECT_EQ(field.boat.passenger_count, 0);
  for (int seat = 1; seat <= kSeats; ++seat) EXPECT_EQ(field.seats.at(seat), 0);
  EXPECT_EQ(field.boat.state, BoatState::seeking);
  EXPECT_EQ(boat().x, 361) << "stops where it left";
  frame();
  EXPECT_EQ(field.boat.target_row, 2);
  EXPECT_EQ(boat().dx, -2);
}

TEST_F(RescueTest, EmptyBoatComesBackAcrossTheScreenToPark) {
  field.seats.at(1) = 4;
  field.boat.passenger_count = 1;
  boat_at(361, BoatState::leaving);
  frame();
  EXPECT_EQ(field.boat.passenger_count, 0);
  EXPECT_EQ(boat().x, 361);
  int frames = 0;
  while (field.boat.state != BoatState::seeking || boat().x != -40) {
    int16_t before = boat().x;
    frame();
    ++frames;
    if (boat().x != -40) {
      ASSERT_EQ(boat().x, before - 1);
    }
    ASSERT_LT(frames, 1000);
  }
  // 361 frames to reach 0, 41 more to the overshoot at -41, and one to be set back to -40.
  EXPECT_EQ(frames, 361 + 41 + 1);
}

TEST_F(RescueTest, BoardingFromTheAirCutsTheWaitShortAndTheBoatStopsAgain) {
  frame_rate = 70;
  swimmer(1, 114);
  boat_at(100);
  for (int n = 0; n < 10; ++n) frame();
  ASSERT_EQ(field.boat.boarding_timer, 10);
  field.seats.at(1) = 2;  // what a quob landing on the deck does
  field.boat.passenger_count = 1;
  field.boat.state = BoatState::leaving;
  frame();
  EXPECT_EQ(field.boat.state, BoatState::seeking) << "a seat is free and a swimmer waits";
  EXPECT_EQ(boat().x, 101);
  // The swimmer at 114 is now 13 away, still within the 8 to 18 that counts as alongside, so the
  // boat boards again and its wait counts from 1, not on from 10.
  frame();
  EXPECT_EQ(field.boat.state, BoatState::boarding);
  EXPECT_EQ(field.boat.boarding_timer, 1);
}

TEST_F(RescueTest, BobRidesBetween166And174OnceEveryNinetyFrames) {
  int16_t low = 999, high = -999;
  // The phase grows by 4 a call, so 90 calls make a round and this runs two. Only multiples of 4
  // can match a point below.
  for (int n = 1; n <= 180; ++n) {
    bob_rescue_boat(field);
    ASSERT_EQ(field.boat.bob_phase, (4 * n) % 360);
    low = std::min(low, boat().y);
    high = std::max(high, boat().y);
    struct Point {
      int16_t phase, y;
    };
    // S(92) = 128, S(272) = -128, S(8) = 18 and 18 / 32 rounds up.
    for (Point p : {Point{0, 170}, Point{92, 174}, Point{272, 166}, Point{8, 171}}) {
      if (field.boat.bob_phase == p.phase) {
        EXPECT_EQ(boat().y, p.y) << "phase " << p.phase;
      }
    }
  }
  EXPECT_EQ(low, 166);
  EXPECT_EQ(high, 174);
}

}  // namespace
}  // namespace quobs::testing
