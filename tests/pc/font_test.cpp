/*
 * Checks the font's glyphs as rows of bits: which codes draw nothing, that the drawn ones all
 * differ, and which edges of the cell letters and digits keep clear.
 */
#include "pc/font.hpp"

#include <gtest/gtest.h>

#include <set>

namespace quobs::pc {
namespace {

int set_pixels(const Glyph& g) {
  int n = 0;
  for (uint8_t row : g) n += __builtin_popcount(row);
  return n;
}

TEST(Font, CodesWithoutAGlyphAreBlank) {
  for (int code : {0, 13, 31, 128, 200, 255}) {
    EXPECT_EQ(set_pixels(glyph_for(static_cast<uint8_t>(code))), 0) << code;
  }
  EXPECT_EQ(set_pixels(glyph_for(' ')), 0);
}

TEST(Font, EveryPrintableCodeHasItsOwnGlyph) {
  std::set<Glyph> seen;
  // Starts past the blank space and includes 127, which needs a glyph of its own although 128 is
  // blank.
  for (int code = 33; code <= 127; ++code) {
    const Glyph& g = glyph_for(static_cast<uint8_t>(code));
    EXPECT_GT(set_pixels(g), 0) << code;
    EXPECT_TRUE(seen.insert(g).second) << "glyph of " << code << " repeats an earlier one";
  }
}

TEST(Font, LettersAndDigitsLeaveTheGapColumnAndOnlyDescendersUseTheLastRow) {
  const std::string descenders = "gjpqy";
  for (int code = 33; code <= 126; ++code) {
    const char c = static_cast<char>(code);
    const Glyph& g = glyph_for(static_cast<uint8_t>(code));
    if (std::isalnum(static_cast<unsigned char>(c))) {
      for (uint8_t row : g) EXPECT_EQ(row & 0x01, 0) << c;
      // Compared both ways, so a "g" with an empty last row fails just as an "A" reaching into it
      // does.
      EXPECT_EQ(g[7] != 0, descenders.find(c) != std::string::npos) << c;
    }
  }
}

}  // namespace
}  // namespace quobs::pc
