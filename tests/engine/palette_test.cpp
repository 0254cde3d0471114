#include "engine/palette.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <vector>

#include "hosts/headless/headless_host.hpp"
#include "support/error_of.hpp"
#include "support/scratch_dir.hpp"

namespace quobs {
namespace {

using testing::error_of;

using Bytes = std::vector<uint8_t>;

// A palette file whose entry i is (i % 64, (i * 3) % 64, 63 - i % 64).
Bytes palette_file(size_t length = 768) {
  Bytes out(length);
  for (size_t k = 0; k < length; ++k) {
    size_t i = k / 3;
    out[k] = static_cast<uint8_t>(k % 3 == 0 ? i % 64 : k % 3 == 1 ? (i * 3) % 64 : 63 - i % 64);
  }
  return out;
}

class Palette : public ::testing::Test {
 protected:
  testing::ScratchDir dir;
  hosts::HeadlessHost host;
  pc::Pc machine{host, pc::Dos(dir.path(), dir.path())};

  std::array<uint8_t, 3> entry(int i) const {
    return {machine.dac[static_cast<size_t>(3 * i)], machine.dac[static_cast<size_t>(3 * i + 1)],
            machine.dac[static_cast<size_t>(3 * i + 2)]};
  }
};

TEST(PaletteFileName, AppendsRgbOnlyWithoutADot) {
  EXPECT_EQ(palette_file_name("zavid"), "zavid.RGB");
  EXPECT_EQ(palette_file_name("pal.dat"), "pal.dat");
  EXPECT_EQ(palette_file_name("pal."), "pal.");
}

TEST_F(Palette, SetAllColoursWritesEveryEntry) {
  set_all_colours(machine, 1, 2, 3 + 64);  // only the low six bits reach the DAC
  for (int i = 0; i < 256; ++i) ASSERT_EQ(entry(i), (std::array<uint8_t, 3>{1, 2, 3})) << i;
}

TEST_F(Palette, LoadPaletteUsesTheFirst768BytesAndIgnoresShortFiles) {
  Bytes longer = palette_file(800);
  longer[768] = 99;
  dir.write("ZAVID.RGB", longer);  // found whatever the case of its name
  load_palette(machine, "zavid");
  Bytes want = palette_file();
  EXPECT_TRUE(std::equal(want.begin(), want.end(), machine.dac.begin()));

  dir.write("short.pal", Bytes(767, 5));
  auto before = machine.dac;
  load_palette(machine, "short.pal");
  EXPECT_EQ(machine.dac, before);

  EXPECT_EQ(error_of([&] { load_palette(machine, "nothing"); }), pc::err::file_not_found);
}

TEST_F(Palette, ReadPaletteFileFillsTheTableOnly) {
  dir.write("zavid.RGB", palette_file());
  auto before = machine.dac;
  PaletteTable table;
  read_palette_file(machine, "zavid", table);
  EXPECT_EQ(machine.dac, before);
  EXPECT_EQ(table.red[5], 5);
  EXPECT_EQ(table.green[5], 15);
  EXPECT_EQ(table.blue[5], 58);
  EXPECT_EQ(table.red[255], 63);

  dir.write("tiny.RGB", Bytes(10, 1));
  PaletteTable untouched = table;
  read_palette_file(machine, "tiny", table);
  EXPECT_EQ(table.red, untouched.red);
}

TEST(FadePacing, Table) {
  struct Case {
    int16_t speed, steps;
    bool paced;
    int16_t wait_every, extra_waits;
  };
  const Case cases[] = {
      {0, 1, false, 1, 0},   {32, 2, true, 1, 0},    // floor(2 / 32) = 0 is raised to 1
      {20, 64, true, 3, 0},  {-20, 64, true, 3, 0},  // a negative speed paces like its size
      {33, 100, true, 3, 0},                         // 33 is used as given
      {34, 100, true, 1, 0},                         // 34 becomes 66: round(0.66 - 1) = 0
      {40, 64, true, 1, 0},                          // 72: round(72 / 64 - 1) = round(0.125)
      {100, 64, true, 1, 1},                         // 132: round(1.0625)
      {64, 64, true, 1, 0},                          // 96: round(0.5) = 0, halves to even
      {128, 64, true, 1, 2},                         // 160: round(1.5) = 2
      {-70, 7, true, 1, 9},                          // 70 stays 70 (only speeds above 33 gain 32)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "speed " << c.speed << " steps " << c.steps);
    FadePacing p = fade_pacing(c.speed, c.steps);
    EXPECT_EQ(p.paced, c.paced);
    if (c.paced) {
      EXPECT_EQ(p.wait_every, c.wait_every);
    }
    EXPECT_EQ(p.extra_waits, c.extra_waits);
  }
  EXPECT_EQ(error_of([] { fade_pacing(100, 0); }), pc::err::division_by_zero);
}

TEST_F(Palette, FadeTowardMovesTheLivePaletteOneUnitAStep) {
  machine.dac[0] = 63, machine.dac[1] = 10, machine.dac[2] = 0;
  const double start = host.now();
  fade_toward(machine, 0, 0, 0, 1, 0);
  EXPECT_EQ(entry(0), (std::array<uint8_t, 3>{62, 9, 0}));
  EXPECT_EQ(host.now(), start);  // speed 0: no waiting

  // From the mode's own palette: after n steps every component has moved
  // by min(n, its distance to the target).
  machine.set_video_mode(pc::VideoMode::vga13);
  const auto before = machine.dac;
  fade_toward(machine, 30, 0, 63, 5, 0);
  const int target[3] = {30, 0, 63};
  for (size_t k = 0; k < 768; ++k) {
    int c = before[k], t = target[k % 3];
    int want = c < t ? std::min(c + 5, t) : std::max(c - 5, t);
    ASSERT_EQ(machine.dac[k], want) << k;
  }

  const auto unchanged = machine.dac;
  fade_toward(machine, 0, 0, 0, 0, 32);
  fade_toward(machine, 0, 0, 0, -4, 32);
  EXPECT_EQ(machine.dac, unchanged);
}

TEST_F(Palette, PacedFadeWaitsForTheEndOfARetrace) {
  // Halfway through a refresh: each of the two steps waits for the next
  // retrace to begin and then to end.
  host.advance(5.5 * pc::kRetracePeriod);
  const uint64_t reached = machine.retraces_reached();
  fade_toward(machine, 63, 63, 63, 2, 32);
  EXPECT_EQ(machine.retraces_reached() - reached, 2u);
  EXPECT_NEAR(host.now(), 7 * pc::kRetracePeriod + pc::kRetraceLength, 1e-9);
  EXPECT_FALSE(machine.in_retrace());

  // Speed 100 over 64 steps waits twice a step.
  const uint64_t before = machine.retraces_reached();
  fade_toward(machine, 0, 0, 0, 64, 100);
  EXPECT_EQ(machine.retraces_reached() - before, 128u);
}

TEST_F(Palette, ShowScaledPaletteRoundsHalvesToEvenAndSetsTheMask) {
  Bytes file(768, 0);
  const uint8_t components[] = {63, 1, 50, 3, 0, 62};
  std::copy(std::begin(components), std::end(components), file.begin());
  dir.write("zavid.RGB", file);
  struct Case {
    int16_t numerator, denominator;
    std::array<uint8_t, 6> want;  // entries 0 and 1
  };
  const Case cases[] = {
      {25, 50, {32, 0, 25, 2, 0, 31}},  // 31.5 -> 32, 0.5 -> 0, 1.5 -> 2
      {50, 50, {63, 1, 50, 3, 0, 62}},
      {1, 50, {1, 0, 1, 0, 0, 1}},
      {0, 50, {0, 0, 0, 0, 0, 0}},
  };
  PaletteCache cache;
  for (const Case& c : cases) {
    machine.pixel_mask = 0;
    show_scaled_palette(machine, cache, "zavid", c.numerator, c.denominator);
    EXPECT_EQ(machine.pixel_mask, 0xFF);
    for (size_t k = 0; k < 6; ++k) EXPECT_EQ(machine.dac[k], c.want[k]) << c.numerator << " " << k;
  }
  EXPECT_EQ(error_of([&] { show_scaled_palette(machine, cache, "zavid", 1, 0); }),
            pc::err::division_by_zero);
  // The product is a 16-bit integer.
  EXPECT_EQ(error_of([&] { show_scaled_palette(machine, cache, "zavid", 1000, 1000); }),
            pc::err::overflow);
}

TEST_F(Palette, ShowScaledPaletteReadsTheFileOnlyWhenTheNameChanges) {
  dir.write("zavid.RGB", Bytes(768, 40));
  PaletteCache cache;
  show_scaled_palette(machine, cache, "zavid", 1, 1);
  EXPECT_EQ(machine.dac[0], 40);

  dir.write("zavid.RGB", Bytes(768, 20));
  show_scaled_palette(machine, cache, "zavid", 1, 1);
  EXPECT_EQ(machine.dac[0], 40);  // still the cached colours

  dir.write("other.RGB", Bytes(768, 7));
  show_scaled_palette(machine, cache, "other", 1, 1);
  EXPECT_EQ(machine.dac[0], 7);
  EXPECT_EQ(cache.name, "other");
}

TEST_F(Palette, ClosingWipeDarkensBy40AndBlacksOutTheScreen) {
  dir.write("zavid.RGB", palette_file());
  load_palette(machine, "zavid");
  const auto before = machine.dac;
  machine.vram.fill(77);
  host.advance(pc::kRetracePeriod / 2);  // between retraces, so each wait meets a new one
  const uint64_t reached = machine.retraces_reached();
  closing_wipe(machine, 160, 100, 200);
  for (size_t k = 0; k < 768; ++k) ASSERT_EQ(machine.dac[k], std::max(before[k] - 40, 0)) << k;
  EXPECT_EQ(machine.retraces_reached() - reached, 40u);  // one wait per fade step
  EXPECT_EQ(std::count(machine.vram.begin(), machine.vram.end(), 77), 0);
}

TEST_F(Palette, ClosingWipeDrawsSqueezedCirclesClippedToTheScreen) {
  // A small wipe near the corner: radius 20 means a fade at every 1st
  // radius, and the circles reach 17 rows up and down, 20 columns across.
  machine.vram.fill(77);
  closing_wipe(machine, 5, 5, 20);
  auto black = [&](int x, int y) { return machine.vram[static_cast<size_t>(y * 320 + x)] == 0; };
  EXPECT_TRUE(black(25, 5));  // (x + 20, y)
  EXPECT_TRUE(black(26, 5));  // the second circle, one to the right
  EXPECT_FALSE(black(27, 5));
  EXPECT_TRUE(black(5, 22));  // (213 * 20 + 128) div 256 = 17 rows down
  EXPECT_FALSE(black(5, 23));
  EXPECT_TRUE(black(0, 0));
  EXPECT_EQ(error_of([&] { closing_wipe(machine, 160, 100, 10); }), pc::err::division_by_zero);
}

}  // namespace
}  // namespace quobs
