// Palette indices to window colours, and the text screen.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <vector>

#include "pc/headless_host.hpp"
#include "pc/sdl/view.hpp"
#include "platform/font.hpp"

namespace quobs::pc {
namespace {

TEST(ColourTable, WidensSixBitsByRounding) {
  EXPECT_EQ(widen6(0), 0);
  EXPECT_EQ(widen6(63), 255);
  EXPECT_EQ(widen6(32), 130);  // 129.52 rounds up; a shift by 2 would give 128
  for (int c = 0; c < 64; ++c)
    EXPECT_EQ(widen6(static_cast<uint8_t>(c)), std::lround(c * 255.0 / 63.0)) << c;
}

TEST(ColourTable, PixelMaskSelectsTheEntry) {
  std::array<uint8_t, 768> dac{};
  // Red holds the low six bits of the index and green its upper six, so no two entries share a
  // colour and a wrong index would show.
  for (int i = 0; i < 256; ++i) {
    dac[i * 3 + 0] = static_cast<uint8_t>(i & 63);
    dac[i * 3 + 1] = static_cast<uint8_t>((i >> 2) & 63);
    dac[i * 3 + 2] = 63;
  }
  ColourTable full = build_colour_table(dac, 0xFF);
  EXPECT_EQ(full[0], argb(0, 0, 255));
  // Entry 33 has red 33 and green 33 >> 2 = 8.
  EXPECT_EQ(full[33], argb(widen6(33), widen6(8), 255));
  // With mask 0Fh, index 1Fh shows entry 0Fh.
  ColourTable masked = build_colour_table(dac, 0x0F);
  EXPECT_EQ(masked[0x1F], full[0x0F]);
  EXPECT_EQ(masked[0xF0], full[0x00]);
}

TEST(ColourTable, RebuiltOnlyWhenTheDacChanges) {
  HeadlessHost host;
  Pc pc(host, Dos(std::filesystem::temp_directory_path(), std::filesystem::temp_directory_path()));
  pc.set_video_mode(VideoMode::vga13);
  ColourCache cache;
  cache.get(pc);
  // Nothing changed since the first call, so the table is reused and the count stays at 1.
  cache.get(pc);
  EXPECT_EQ(cache.rebuilds(), 1u);
  pc.outb(0x3C8, 7);
  // After the index, the DAC takes red, green and blue in turn; blue 32 widens to 130.
  pc.outb(0x3C9, 63), pc.outb(0x3C9, 0), pc.outb(0x3C9, 32);
  EXPECT_EQ(cache.get(pc)[7], argb(255, 0, 130));
  EXPECT_EQ(cache.rebuilds(), 2u);
  pc.outb(0x3C6, 0x00);  // mask everything: every index shows entry 0
  EXPECT_EQ(cache.get(pc)[7], cache.get(pc)[0]);
  // The mask counts as a change too, although no palette entry was written.
  EXPECT_EQ(cache.rebuilds(), 3u);

  Frame frame{};
  // Marking the first and last pixels catches a conversion that stops short, and the filler in the
  // output would show a pixel left unwritten.
  frame[0] = 7, frame[kFrameBytes - 1] = 7;
  std::vector<uint32_t> out(kFrameBytes, 0x12345678u);
  // Lets index 7 reach its own entry again.
  pc.outb(0x3C6, 0xFF);
  convert_frame(frame, cache.get(pc), out.data());
  EXPECT_EQ(out[0], argb(255, 0, 130));
  EXPECT_EQ(out[kFrameBytes - 1], argb(255, 0, 130));
  EXPECT_EQ(out[1], cache.get(pc)[0]);
}

TEST(TextScreen, GlyphsInTheAttributeColours) {
  std::array<TextCell, 80 * 25> cells{};
  cells[0] = TextCell{'A', 0x1E};             // yellow on blue
  // The low four bits, 0Ch, give the text colour. Of the high four, 9, the top bit is blink and is
  // left out of the background, which leaves 1, blue.
  cells[80 * 24 + 79] = TextCell{'#', 0x9C};  // blink bit set: light red on blue
  std::vector<uint32_t> out(kTextPixelsWide * kTextPixelsHigh);
  render_text_screen(cells, out.data());
  auto check_cell = [&](int row, int col, uint8_t ch, uint32_t fg, uint32_t bg) {
    const Glyph& g = glyph_for(ch);
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b) {
        uint32_t px = out[(row * 8 + r) * kTextPixelsWide + col * 8 + b];
        // The top bit of a glyph row is its leftmost pixel.
        ASSERT_EQ(px, (g[r] & (0x80 >> b)) ? fg : bg) << "row " << r << " bit " << b;
      }
  };
  check_cell(0, 0, 'A', argb(0xFF, 0xFF, 0x55), argb(0x00, 0x00, 0xAA));
  check_cell(24, 79, '#', argb(0xFF, 0x55, 0x55), argb(0x00, 0x00, 0xAA));
  // An empty cell: a blank in light grey on black.
  check_cell(10, 40, ' ', cga_colour(7), argb(0, 0, 0));
}

}  // namespace
}  // namespace quobs::pc
