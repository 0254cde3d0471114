/*
 * Draws single frames of the playfield and reads pixels back to pin down which layer ends up on
 * top. Quobs, drifters and the backdrop have distinct colours, and 0 means untouched, so one pixel
 * names the last thing painted there. Swimmers are covered from row 178 down by a strip copied
 * from the background, and the boat is painted over its passengers' feet. Particles are plotted by
 * a separate call beforehand, which is why such a strip can erase them.
 */
#include "play/pass_order.hpp"

#include <gtest/gtest.h>

#include <cstdint>

#include "play/effects.hpp"
#include "play_fixture.hpp"

namespace quobs::testing {
namespace {

// Differs from the image colours, which end in 0 or 5 and stay at 90 or below.
constexpr uint8_t kBackdrop = 200;

// Quob image L is a solid block of colour 10 * L, drifter image K of
// colour 10 * K + 5; the backdrop is one colour.
class PlayfieldTest : public ::testing::Test {
 protected:
  PlayfieldTest() {
    for (int look = 1; look <= 9; ++look)
      solid_image(images.quob_images.at(look), 16, 16, static_cast<uint8_t>(10 * look));
    for (int k = 1; k <= 8; ++k)
      solid_image(images.drifter_images.at(k), 28, 10, static_cast<uint8_t>(10 * k + 5));
    background.fill(kBackdrop);
    // A drifter image is 28 wide, so at x -40 it ends at column -13 and cannot disturb pixel
    // checks.
    boat().x = -40;  // parked, off the screen
  }

  Drifter& boat() { return field.drifters.at(kBoatSlot); }
  uint8_t back(int x, int y) const { return pixel(back_buffer, x, y); }

  Playfield field = parked_playfield();
  Rng rng = seeded_rng();
  int16_t frame_rate = 0;
  ImageTables images;
  Frame background{};
  Frame back_buffer{};
};

// The phase advances by 3 degrees and wraps at 360 before the swimmer is drawn, so 358 becomes 1.
// The row is 170 + 5 * sin(phase): phase 90 gives 175, 270 gives 165 and 24 gives 172.03, rounded
// to 172.
TEST_F(PlayfieldTest, SwimmerBobsAroundItsRestLine) {
  struct Case {
    int16_t phase_before, phase_after, yd;
  };
  const Case cases[] = {
      {87, 90, 175}, {267, 270, 165}, {357, 0, 170}, {0, 3, 170}, {21, 24, 172}, {358, 1, 170},
  };
  for (const Case& c : cases) {
    back_buffer.fill(0);
    field.swimmers.at(1) = Swimmer{50, 170, 3, c.phase_before};
    step_and_draw_playfield(field, frame_rate, images, background, back_buffer);
    EXPECT_EQ(field.swimmers.at(1).phase, c.phase_after);
    EXPECT_EQ(back(50, c.yd), 30) << "phase " << c.phase_after;
    // A blank pixel one row higher shows that yd is the image's top row, not just some row inside
    // it.
    EXPECT_EQ(back(50, c.yd - 1), 0) << "phase " << c.phase_after;
  }
}

TEST_F(PlayfieldTest, WaterBandRestoresTheBackdropFromTheSwimmersEvenColumn) {
  struct Case {
    int16_t x, column;
  };
  // x / 2 rounds half to even: 101 -> 100, 103 -> 104, 5 -> 4, 3 -> 4.
  for (Case c : {Case{101, 100}, Case{103, 104}, Case{5, 4}, Case{3, 4}, Case{6, 6}}) {
    back_buffer.fill(0);
    field.swimmers.at(1) = Swimmer{c.x, 170, 2, 87};  // drawn at rows 175..190
    step_and_draw_playfield(field, frame_rate, images, background, back_buffer);
    SCOPED_TRACE(::testing::Message() << "swimmer at " << c.x);
    for (int y : {178, 184, 190}) {
      // Not compared with 0, because the swimmer may show here: at x 103 the band starts at 104
      // and column 103 still holds the swimmer's colour.
      EXPECT_NE(back(c.column - 1, y), kBackdrop);
      EXPECT_EQ(back(c.column, y), kBackdrop);
      EXPECT_EQ(back(c.column + 63, y), kBackdrop);
      EXPECT_EQ(back(c.column + 64, y), 0);
    }
    // Column + 20 lies beyond the 16-wide swimmer, so only the band itself could light these
    // pixels.
    EXPECT_EQ(back(c.column + 20, 177), 0) << "nothing above the band";
    EXPECT_EQ(back(c.column + 20, 191), 0) << "nothing below it";
    EXPECT_EQ(back(c.x, 177), 20) << "the swimmer's head stays above water";
  }
}

// The band is 64 pixels in a row of the buffer, with no clipping at the screen edge. From column
// 300, 20 pixels fit before the edge and the other 44 continue at columns 0 to 43 one row down.
TEST_F(PlayfieldTest, WaterBandNearTheRightEdgeRunsOnIntoTheNextRow) {
  field.swimmers.at(1) = Swimmer{300, 170, 2, 0};
  step_and_draw_playfield(field, frame_rate, images, background, back_buffer);
  EXPECT_EQ(back(319, 178), kBackdrop);
  EXPECT_EQ(back(0, 178), 0) << "the band starts at row 178";
  EXPECT_EQ(back(0, 179), kBackdrop);
  EXPECT_EQ(back(43, 191), kBackdrop) << "row 190's band ends in row 191";
  EXPECT_EQ(back(44, 191), 0);
  EXPECT_EQ(back(0, 192), 0);
}

TEST_F(PlayfieldTest, ParticleInsideAWaterBandIsWipedOut) {
  add_particle(field, rng, 120.0f, 185.0f, 0, 0, 0, 0, 9, 0);
  add_particle(field, rng, 170.0f, 185.0f, 0, 0, 0, 0, 9, 0);
  field.swimmers.at(1) = Swimmer{100, 170, 2, 0};
  // Particles must be plotted first for the band to cover them. The band from x 100 spans columns
  // 100 to 163, so the particle at 120 vanishes and the one at 170 survives.
  move_and_plot_particles(field, back_buffer);
  step_and_draw_playfield(field, frame_rate, images, background, back_buffer);
  EXPECT_EQ(back(120, 185), kBackdrop);
  EXPECT_EQ(back(170, 185), 9);
}

// Seat n starts at 97 + 6 * (n - 1), from the boat's old x of 100. Using the new x of 101 would
// shift the row by one and leave column 97 blank. The images are 16 wide and overlap; column 103
// shows seat 2, so later seats cover earlier ones.
TEST_F(PlayfieldTest, PassengersStandOnTheDeckWhereTheBoatWasBeforeItMoved) {
  for (int seat = 1; seat <= kSeats; ++seat) field.seats.at(seat) = static_cast<int16_t>(seat);
  field.boat.passenger_count = 5;
  field.boat.state = BoatState::leaving;
  boat().x = 100;
  boat().y = 170;
  step_and_draw_playfield(field, frame_rate, images, background, back_buffer);
  ASSERT_EQ(boat().x, 101) << "moving the drifters moved the boat";
  // Seats at x 97, 103, ..., 121, y 157: together bx - 3 .. bx + 36.
  EXPECT_EQ(back(96, 160), 0);
  EXPECT_EQ(back(97, 160), 10);
  EXPECT_EQ(back(103, 160), 20);
  EXPECT_EQ(back(136, 160), 50);
  EXPECT_EQ(back(137, 160), 0);
  EXPECT_EQ(back(100, 156), 0);
  EXPECT_EQ(back(98, 172), 10) << "feet left of the boat";
  // 65 is drifter image 6. The boat, already at x 101, covers columns 101 to 128 from row 170, so
  // column 98 above still shows the first passenger's feet.
  EXPECT_EQ(back(110, 171), 65) << "the boat is drawn over the passengers' feet";
  EXPECT_EQ(back(98, 173), 0);
}

TEST_F(PlayfieldTest, NoPassengersDrawnOnAnEmptyBoat) {
  // Drawing must go by the passenger count; going by non-zero seats would show this one.
  field.seats.at(1) = 4;  // a stale seat beyond the passenger count
  field.boat.passenger_count = 0;
  boat().x = 100;
  boat().y = 170;
  field.boat.state = BoatState::leaving;
  step_and_draw_playfield(field, frame_rate, images, background, back_buffer);
  EXPECT_EQ(back(100, 160), 0);
}

TEST_F(PlayfieldTest, QuobsAreDrawnAtTheirRoundedCentres) {
  Quob& q = field.quobs.at(1);
  // The fields run x, y, look, vx, vy, spin, angle, active. Both coordinates end in .5 and round
  // to the even 100 and 50, which makes the image 17 columns wide from 92 to 108, and 16 rows high
  // from 42 to 57.
  q = Quob{100.5f, 50.5f, 1, 0, 0, 0, 0, 1};
  draw_quobs(field, images, back_buffer);
  // Centre (100, 50): image columns -8..7 doubled to the right, rows -8..7.
  EXPECT_EQ(back(92, 42), 10);
  EXPECT_EQ(back(108, 57), 10);
  EXPECT_EQ(back(91, 42), 0);
  EXPECT_EQ(back(92, 41), 0);
  EXPECT_EQ(back(109, 50), 0);
  EXPECT_EQ(back(100, 58), 0);
}

// Angles outside 0 to 359 are skipped rather than wrapped, so whatever changes an angle must bring
// it back into range before drawing.
TEST_F(PlayfieldTest, OnlyActiveQuobsWithAnAngleInRangeAreDrawn) {
  struct Case {
    int16_t active, angle;
    bool drawn;
  };
  for (Case c : {Case{1, 0, true}, Case{1, 359, true}, Case{0, 0, false}, Case{1, 360, false},
                 Case{1, -1, false}}) {
    back_buffer.fill(0);
    field.quobs.at(1) = Quob{160.0f, 100.0f, 2, 0, 0, 0, c.angle, c.active};
    draw_quobs(field, images, back_buffer);
    EXPECT_EQ(back(160, 100) == 20, c.drawn) << "active " << c.active << " angle " << c.angle;
  }
}

}  // namespace
}  // namespace quobs::testing
