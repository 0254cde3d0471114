/*
 * Runs the particle and drifter routines on a parked playfield and a blank back buffer, then
 * checks the records they change and the pixels they leave. Where chance is involved, a test
 * copies the generator before the call and replays the expected draws on the copy. Comparing the
 * two end states then shows that the routine drew as many numbers as expected, so a changed order
 * or number of draws fails here even when the picture looks right. Many checks read record 1, so
 * loops free or reset that record between cases.
 */
#include "play/effects.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "play_fixture.hpp"

namespace quobs::testing {
namespace {

// Particles and drifters on a playfield, drawn into a back buffer with
// drifter image K a solid block of colour 10 * K.
class EffectsTest : public ::testing::Test {
 protected:
  // The images get colours 10 to 80, none of them 0, so a pixel tells whether anything was drawn
  // there and which image it came from.
  EffectsTest() {
    for (int k = 1; k <= 8; ++k)
      solid_image(images.drifter_images.at(k), 28, 10, static_cast<uint8_t>(10 * k));
  }

  Drifter& boat() { return field.drifters.at(kBoatSlot); }
  uint8_t back(int x, int y) const { return pixel(back_buffer, x, y); }
  void clear_back() { back_buffer.fill(0); }
  // Colour 0 counts as blank, so the count is only meaningful after clear_back().
  int lit_pixels() const {
    int n = 0;
    for (uint8_t p : back_buffer) n += p != 0;
    return n;
  }

  Playfield field = parked_playfield();
  Rng rng = seeded_rng();
  ImageTables images;
  Frame back_buffer{};
};

// The left, right and bottom edges free the record, and x is left clamped to 0 or 319. Above the
// top the particle stays in use unplotted, since it may fall back into view. The fraction is
// dropped when plotting: (10.7, 20.9) lights (10, 20), where rounding would light (11, 21). At y
// -0.5 nothing is plotted, so the fraction must not be cut towards zero, which would give row 0.
TEST_F(EffectsTest, ParticleEdgesFreeOrHideIt) {
  struct Case {
    float x, y;
    bool in_use;
    float x_after;
    int plot_x, plot_y;  // -1: nothing plotted
  };
  const Case cases[] = {
      {0.0f, 50.0f, true, 0.0f, 0, 50},       {-0.01f, 50.0f, false, 0.0f, -1, -1},
      {319.0f, 50.0f, true, 319.0f, 319, 50}, {319.01f, 50.0f, false, 319.0f, -1, -1},
      {10.7f, 20.9f, true, 10.7f, 10, 20},    {30.0f, 199.0f, true, 30.0f, 30, 199},
      {30.0f, 199.99f, true, 30.0f, 30, 199}, {30.0f, 200.0f, false, 30.0f, -1, -1},
      {30.0f, -0.5f, true, 30.0f, -1, -1},    {30.0f, -1.0f, true, 30.0f, -1, -1},
      {30.0f, -1.5f, true, 30.0f, -1, -1},
  };
  for (const Case& c : cases) {
    clear_back();
    add_particle(field, rng, c.x, c.y, 0, 0, 0, 0, 9, 0);
    move_and_plot_particles(field, back_buffer);
    const Particle& p = field.particles.at(1);
    SCOPED_TRACE(::testing::Message() << "at (" << c.x << ", " << c.y << ")");
    EXPECT_EQ(p.colour != 0, c.in_use);
    EXPECT_EQ(p.x, c.x_after);
    if (c.plot_x < 0) {
      EXPECT_EQ(lit_pixels(), 0);
    } else {
      EXPECT_EQ(lit_pixels(), 1);
      EXPECT_EQ(back(c.plot_x, c.plot_y), 9);
    }
    // Frees the record so that the next particle lands in record 1 again, the one the checks read.
    field.particles.at(1).colour = 0;
  }
}

// The arguments after the position are velocity, acceleration, colour and lifetime. Here vx
// becomes 1 + 0.5 = 1.5 before x moves to 11.5; moving first would give 11. These values are exact
// in binary, so they can be compared with ==.
TEST_F(EffectsTest, VelocityChangesBeforeThePositionMoves) {
  add_particle(field, rng, 10.0f, 20.0f, 1.0f, -1.0f, 0.5f, 0.25f, 3, 0);
  move_and_plot_particles(field, back_buffer);
  const Particle& p = field.particles.at(1);
  EXPECT_EQ(p.vx, 1.5f);
  EXPECT_EQ(p.vy, -0.75f);
  EXPECT_EQ(p.x, 11.5f);
  EXPECT_EQ(p.y, 19.25f);
}

TEST_F(EffectsTest, LifetimeTenIsPlottedNineTimes) {
  add_particle(field, rng, 100.0f, 100.0f, 0, 0, 0, 0, 5, 10);
  int plotted = 0;
  // The record must be in use after updates 1 to 9 and free after the tenth. A total of nine plots
  // means that the tenth update frees the particle without drawing it. Updates 11 and 12 check
  // that it stays gone.
  for (int update = 1; update <= 12; ++update) {
    clear_back();
    move_and_plot_particles(field, back_buffer);
    plotted += back(100, 100) == 5;
    EXPECT_EQ(field.particles.at(1).colour != 0, update < 10) << "update " << update;
  }
  EXPECT_EQ(plotted, 9);
}

// 263 - 256 = 7 is what reaches the byte-wide buffer, while the record keeps the full 263 and so
// needs a wider type.
TEST_F(EffectsTest, ColoursAbove255PlotTheirLowByte) {
  add_particle(field, rng, 40.0f, 40.0f, 0, 0, 0, 0, 263, 0);
  move_and_plot_particles(field, back_buffer);
  EXPECT_EQ(back(40, 40), 7);
  EXPECT_EQ(field.particles.at(1).colour, 263);
}

TEST_F(EffectsTest, AddingToAFullTableOverwritesARandomRecord) {
  for (int i = 1; i <= kParticleRecords; ++i) add_particle(field, rng, 1, 1, 0, 0, 0, 0, 1, 0);
  // A non-zero age in every record makes the later check for age 0 show that overwriting resets
  // it.
  for (int i = 1; i <= kParticleRecords; ++i) field.particles.at(i).age = 4;
  Rng copy = rng;
  // Maps a draw to records 1 to 100; for example 0.25 gives 25 + 1 = 26. The copy is taken after
  // the table is filled, so it predicts the one draw that picks the victim.
  int victim = static_cast<int>(std::floor(copy.next() * 100.0f)) + 1;
  add_particle(field, rng, 7, 8, 0.5f, 0.25f, 0, 0, 99, 3);
  const Particle& p = field.particles.at(victim);
  EXPECT_EQ(p.colour, 99);
  EXPECT_EQ(p.x, 7.0f);
  EXPECT_EQ(p.lifetime, 3);
  EXPECT_EQ(p.age, 0);
  EXPECT_EQ(rng.state, copy.state);
}

// With the catcher at (100, 151) the two particles start at x + 4 and x + 31, both at y + 6. Each
// takes two draws, vx first and then the colour, with the left end served first.
TEST_F(EffectsTest, CatcherDustComesFromBothEndsOfTheCatcher) {
  Catcher catcher;
  catcher.catcher_x = 100;
  catcher.catcher_y = 151;
  Rng copy = rng;
  emit_catcher_dust(field, rng, catcher);
  const float xs[] = {104.0f, 131.0f};
  for (int i = 1; i <= 2; ++i) {
    const Particle& p = field.particles.at(i);
    float vx = copy.next();
    // nearbyint rounds halves to even, so a draw of 0.5 gives 17.5 and then 18. Both 15 and 20 can
    // occur.
    int colour = static_cast<int>(std::nearbyint(15.0f + copy.next() * 5.0f));
    EXPECT_EQ(p.x, xs[i - 1]);
    EXPECT_EQ(p.y, 157.0f);
    EXPECT_EQ(p.vx, vx);
    EXPECT_EQ(p.vy, -0.2f);
    EXPECT_EQ(p.ax, 0.0f);
    EXPECT_EQ(p.ay, 0.0f);
    EXPECT_EQ(p.colour, colour);
    EXPECT_GE(p.colour, 15);
    EXPECT_LE(p.colour, 20);
    EXPECT_EQ(p.lifetime, 10);
  }
  EXPECT_EQ(rng.state, copy.state);
}

TEST_F(EffectsTest, SplashWithTheTopColourBandRunsPastThePalette) {
  uint32_t seed = 1;
  // Looks for a seed whose first draw falls in the top 1/32 of the range. Seeding the real
  // generator with it makes emit_splash pick band 31, whose base colour is 31 * 8 = 248.
  for (;; ++seed) {
    Rng probe;
    probe.seed(seed);
    if (std::floor(probe.next() * 32.0f) == 31.0f) break;
  }
  rng.seed(seed);
  emit_splash(field, rng, 100.0f, 180.0f);
  int above = 0;
  for (int i = 1; i <= 50; ++i) {
    int c = field.particles.at(i).colour;
    EXPECT_GE(c, 248);
    EXPECT_LE(c, 263);
    // A droplet adds up to 15 to the base of 248, so about half of them pass 255 and the highest
    // possible colour is 263.
    above += c > 255;
  }
  EXPECT_GT(above, 0);
}

TEST_F(EffectsTest, SpawnDrifterByFamilyAndSide) {
  struct Row {
    DrifterFamily family;
    bool random_height;
    float height_base;
    int16_t right_x, right_dx;
    DrifterKind right_kind;
    int16_t left_x, left_dx;
    DrifterKind left_kind;
  };
  using enum DrifterKind;
  // The bee has the same kind on both sides, so only the sign of dx tells its direction. The other
  // families have a separate kind for each direction.
  const Row rows[] = {
      {DrifterFamily::seagulls, true, 66.0f, 248, -4, high_leftward, -37, 4, high_rightward},
      {DrifterFamily::planes, false, 10.0f, 360, -4, top_leftward, -40, 4, top_rightward},
      {DrifterFamily::bee, false, 10.0f, 360, -4, weaver, -40, 4, weaver},
      {DrifterFamily::ducks, true, 170.0f, 330, -1, low_leftward, -37, 1, low_rightward},
  };
  for (const Row& row : rows) {
    bool seen[2] = {false, false};
    for (uint32_t n = 1; n <= 30; ++n) {
      // The product wraps at 32 bits, which puts the seeds far apart instead of in a row.
      const uint32_t seed = n * 0x9E3779B9u;
      // An empty record 1 makes the spawn land where the checks look.
      field.drifters.at(1) = Drifter{};
      rng.seed(seed);
      Rng copy = rng;
      spawn_drifter(field, rng, row.family);
      int16_t y = 10;
      // The height is drawn before the side, and only by families with a random height. A draw of
      // 0.5 puts a seagull at 66 + 7 = 73. Swapping the two draws would change both results.
      if (row.random_height)
        y = static_cast<int16_t>(std::nearbyint(row.height_base + copy.next() * 14.0f));
      // A draw below 0.5 means the right-hand side: 0.25 gives floor(0.5) = 0, while 0.75 gives 1
      // and the left.
      bool right = std::floor(copy.next() * 2.0f) == 0.0f;
      seen[right] = true;
      const Drifter& d = field.drifters.at(1);
      SCOPED_TRACE(::testing::Message() << "family " << number(row.family) << " seed " << seed);
      EXPECT_EQ(d.y, y);
      EXPECT_EQ(d.x, right ? row.right_x : row.left_x);
      EXPECT_EQ(d.dx, right ? row.right_dx : row.left_dx);
      EXPECT_EQ(d.kind, right ? row.right_kind : row.left_kind);
      EXPECT_EQ(d.dy, 0);
      EXPECT_EQ(rng.state, copy.state);
    }
    // Without this check, seeds that happened to pick one side only would leave half of the row
    // untested.
    EXPECT_TRUE(seen[0] && seen[1]) << "both sides for family " << number(row.family);
  }
}

TEST_F(EffectsTest, SpawnTakesTheFirstFreeSlotAndNeverTheBoat) {
  // Takes the thirteen ordinary slots and then frees slot 7 as the only gap. The first spawn must
  // fill it, and the second finds nothing free although the boat's slot lies outside these
  // thirteen.
  for (int i = 1; i <= 13; ++i) field.drifters.at(i).kind = DrifterKind::top_leftward;
  field.drifters.at(7).kind = DrifterKind::none;
  spawn_drifter(field, rng, DrifterFamily::planes);
  EXPECT_NE(field.drifters.at(7).kind, DrifterKind::none);

  const Drifter boat_before = boat();
  uint32_t state = rng.state;
  spawn_drifter(field, rng, DrifterFamily::planes);
  EXPECT_EQ(rng.state, state) << "a full table draws nothing";
  EXPECT_EQ(boat().kind, DrifterKind::rescue_boat);
  EXPECT_EQ(boat().x, boat_before.x);
}

TEST_F(EffectsTest, SpawnChanceIsScaledByTheFrameRate) {
  Session session;
  session.frame_rate = 0;
  for (int frame = 0; frame < 1000; ++frame) drifter_spawn_chance(field, rng, session);
  EXPECT_EQ(field.drifters.at(1).kind, DrifterKind::none) << "no drifters in the first second";

  session.frame_rate = 1;  // fires for draws in [0.125, 0.25)
  Rng copy = rng;
  int expected = 0, spawned = 0;
  for (int frame = 0; frame < 400; ++frame) {
    // At frame rate 1 one draw in eight fires, so about 50 of the 400 frames spawn. The replay
    // then takes the family draw, a height draw for families 1 and 4, and the side draw.
    if (std::floor(copy.next() * 8.0f) == 1.0f) {
      ++expected;
      int16_t kind = static_cast<int16_t>(std::floor(copy.next() * 4.0f)) + 1;
      if (kind == 1 || kind == 4) copy.next();
      copy.next();
    }
    drifter_spawn_chance(field, rng, session);
    spawned += field.drifters.at(1).kind != DrifterKind::none;
    // Freeing slot 1 after each frame keeps the tally at one per spawn; otherwise the same drifter
    // would be counted again in later frames.
    field.drifters.at(1).kind = DrifterKind::none;
  }
  EXPECT_EQ(spawned, expected);
  EXPECT_GT(expected, 20);
  EXPECT_EQ(rng.state, copy.state);
}

TEST_F(EffectsTest, DriftersLeaveAtTheEdgeOfTheirKindAndAreDrawnOnceMore) {
  struct Case {
    DrifterKind kind;
    int16_t x, dx;
    bool removed;
  };
  using enum DrifterKind;
  // The edge test uses x after the move: -36 - 4 = -40 stays and -37 - 4 = -41 leaves. On the
  // right 360 stays and 361 leaves, except that high_rightward stays at 248 and is gone at 252.
  // The weaver is tested at both edges.
  const Case cases[] = {
      {high_leftward, -36, -4, false}, {high_leftward, -37, -4, true},
      {high_rightward, 244, 4, false}, {high_rightward, 248, 4, true},
      {top_leftward, -39, -1, false},  {top_leftward, -37, -4, true},
      {top_rightward, 356, 4, false},  {top_rightward, 357, 4, true},
      {weaver, -36, -4, false},        {weaver, -37, -4, true},
      {weaver, 357, 4, true},          {weaver, 357, -4, false},
      {weaver, -41, 4, false},         {low_leftward, -40, -1, true},
      {low_rightward, 360, 1, true},   {low_rightward, 359, 1, false},
  };
  for (const Case& c : cases) {
    clear_back();
    field.drifters.at(1) = Drifter{c.x, 70, c.dx, 0, c.kind};
    move_and_draw_drifters(field, images, back_buffer);
    const Drifter& d = field.drifters.at(1);
    SCOPED_TRACE(::testing::Message()
                 << "kind " << number(c.kind) << " from " << c.x << " by " << c.dx);
    EXPECT_EQ(d.x, c.x + c.dx);
    EXPECT_EQ(d.kind, c.removed ? none : c.kind);
  }

  // A kind-2 drifter reaching 252 is removed and still drawn there.
  clear_back();
  // Image 2 is 28 by 10, so at (252, 70) it covers columns 252 to 279 and rows 70 to 79. The
  // pixels just outside must stay blank.
  field.drifters.at(1) = Drifter{248, 70, 4, 0, DrifterKind::high_rightward};
  move_and_draw_drifters(field, images, back_buffer);
  EXPECT_EQ(field.drifters.at(1).kind, DrifterKind::none);
  EXPECT_EQ(back(252, 70), 20);
  EXPECT_EQ(back(279, 79), 20);
  EXPECT_EQ(back(251, 70), 0);
  EXPECT_EQ(back(280, 70), 0);
  move_and_draw_drifters(field, images, back_buffer);
  EXPECT_EQ(field.drifters.at(1).x, 252) << "a removed drifter no longer moves";
}

TEST_F(EffectsTest, WeavingDrifterFollowsTheSineOfItsX) {
  struct Case {
    int16_t x_after;
    int16_t y;
  };
  // The values fit 10 + 5 * sin with a period of 160 in x: x 40 is the crest at 15, x 120 the
  // trough at 5, and x 20 gives 13.54, rounded to 14.
  for (Case c : {Case{0, 10}, Case{40, 15}, Case{80, 10}, Case{120, 5}, Case{20, 14}}) {
    // Starting 4 to the right with dx -4 lands the drifter on x_after, so the sine must use the
    // new x. The old y of 99 must be replaced, not added to.
    field.drifters.at(1) =
        Drifter{static_cast<int16_t>(c.x_after + 4), 99, -4, 0, DrifterKind::weaver};
    move_and_draw_drifters(field, images, back_buffer);
    EXPECT_EQ(field.drifters.at(1).y, c.y) << "x " << c.x_after;
  }
}

}  // namespace
}  // namespace quobs::testing
