#include "menus/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "fixture.hpp"
#include "pc/font.hpp"

namespace quobs {
namespace {

using testing::GameTest;

constexpr uint8_t kPaper = 0xAA;  // background that no text colour here uses

Frame paper() {
  Frame f;
  f.fill(kPaper);
  return f;
}

uint8_t at(const Frame& f, int x, int y) { return f[static_cast<size_t>(y * kScreenWidth + x)]; }

struct Box {
  int x0 = 1000, y0 = 1000, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
};

Box inked(const Frame& f) {
  Box b;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      if (at(f, x, y) == kPaper) continue;
      b.x0 = std::min(b.x0, x), b.x1 = std::max(b.x1, x);
      b.y0 = std::min(b.y0, y), b.y1 = std::max(b.y1, y);
    }
  }
  return b;
}

TEST(DrawText, RowsTakeTheColourRampAndCellsFollowEveryEightPixels) {
  Frame f = paper();
  draw_text(f, 1, 189, "Score:", 208);
  Box b = inked(f);
  EXPECT_GE(b.y0, 189);
  EXPECT_LE(b.y1, 196);
  EXPECT_GE(b.x0, 1);
  EXPECT_LE(b.x1, 1 + 6 * 8 - 1);
  // Every pixel the glyphs set, and only those, in the row's colour.
  const std::string text = "Score:";
  for (size_t i = 0; i < text.size(); ++i) {
    const pc::Glyph& glyph = pc::glyph_for(static_cast<uint8_t>(text[i]));
    for (int r = 0; r < 8; ++r) {
      for (int c = 0; c < 8; ++c) {
        bool set = (glyph[static_cast<size_t>(r)] >> (7 - c)) & 1;
        uint8_t want = set ? static_cast<uint8_t>(208 + r) : kPaper;
        ASSERT_EQ(at(f, 1 + 8 * static_cast<int>(i) + c, 189 + r), want)
            << i << " " << r << " " << c;
      }
    }
  }
  EXPECT_EQ(b.y0, 189);  // the top row of 'S' is set, in colour 208
}

TEST(DrawText, ColourWrapsAt256) {
  Frame f = paper();
  // '_' has its bar on the bottom row, so row 7 is reached.
  draw_text(f, 0, 0, "M_", 250);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 16; ++x)
      if (at(f, x, y) != kPaper) {
        ASSERT_EQ(at(f, x, y), static_cast<uint8_t>((250 + y) % 256));
      }
  EXPECT_EQ(at(f, 8 + 0, 7), 1);  // the bar of '_' in colour 257 mod 256
}

// Drawing off an edge gives the same pixels as drawing in the open,
// shifted, with nothing written outside the frame.
TEST(DrawText, ClipsAtEveryEdge) {
  const std::string text = "W#@";
  Frame open = paper();
  draw_text(open, 100, 100, text, 16);
  struct Case {
    int x, y;
  } cases[] = {{316, 50},  {-4, 50},  {-20, 50}, {100, 196}, {100, -3}, {-5, -5},
               {318, 197}, {320, 50}, {-24, 50}, {100, 200}, {100, -8}};
  for (const Case& c : cases) {
    Frame f = paper();
    draw_text(f, static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), text, 16);
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        int ox = x - c.x + 100, oy = y - c.y + 100;
        bool inside = ox >= 0 && ox < kScreenWidth && oy >= 0 && oy < kScreenHeight;
        uint8_t want = inside ? at(open, ox, oy) : kPaper;
        ASSERT_EQ(at(f, x, y), want)
            << "text at (" << c.x << "," << c.y << ") pixel " << x << "," << y;
      }
    }
  }
  // At x = 316 only the first cell's left four columns are on the frame.
  Frame f = paper();
  draw_text(f, 316, 50, text, 16);
  EXPECT_GE(inked(f).x0, 316);
}

TEST(DrawText, ZeroBytesAreBlanksAndEmptyTextDrawsNothing) {
  Frame with_zero = paper(), with_blank = paper();
  draw_text(with_zero, 10, 10, std::string("A\0B", 3), 40);
  draw_text(with_blank, 10, 10, "A B", 40);
  EXPECT_EQ(with_zero, with_blank);
  Frame f = paper();
  draw_text(f, 10, 10, "", 40);
  EXPECT_TRUE(inked(f).empty());
}

// Texts on the frame take a quicker path than texts over an edge; both
// must give the same frame, wherever the text lies, whatever its bytes and
// colour. Positions cluster round the frame's edges and the exact fits.
TEST(DrawText, EveryPositionMatchesThePixelByPixelDrawing) {
  std::mt19937 rng(20240611);
  auto pick = [&rng](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  Frame background;
  for (auto& b : background) b = static_cast<uint8_t>(pick(0, 255));
  for (int n = 0; n < 4000; ++n) {
    std::string text(static_cast<size_t>(pick(0, 44)), ' ');
    for (char& c : text) c = static_cast<char>(pick(0, 9) == 0 ? pick(0, 255) : pick(32, 127));
    int len = static_cast<int>(text.size());
    int x, y;
    switch (pick(0, 3)) {
      case 0:  // a right edge that just fits, or just does not
        x = kScreenWidth - 8 * len + pick(-2, 2), y = pick(-9, 201);
        break;
      case 1:  // the top and bottom edges
        x = pick(-9, 100);
        y = pick(0, 1) ? pick(-9, 1) : pick(kScreenHeight - 9, kScreenHeight + 1);
        break;
      case 2:  // far off, where a width worked out as unsigned could wrap
        x = pick(-400, 700), y = pick(-300, 500);
        break;
      default:  // anywhere on the frame
        x = pick(0, kScreenWidth - 1), y = pick(0, kScreenHeight - 1);
    }
    int16_t colour = static_cast<int16_t>(pick(-300, 600));
    Frame fast = background, clipped = background;
    draw_text(fast, static_cast<int16_t>(x), static_cast<int16_t>(y), text, colour);
    draw_text_clipped(clipped, static_cast<int16_t>(x), static_cast<int16_t>(y), text, colour);
    ASSERT_EQ(fast, clipped) << "text of " << len << " at (" << x << "," << y << ") colour "
                             << colour;
  }
}

class EnterText : public GameTest {};

TEST_F(EnterText, TakesPrintableKeysUpToTheLimitAndEndsOnEnter) {
  type(0.0, "ab{c");
  type_extended(0.0, 75);     // an arrow key is refused
  type(0.05, "~defghijklm");  // '~' refused; 'm' is the 13th printable
  type(0.1, "\r");
  EXPECT_EQ(enter_text(g_.pc, g_.frame_counter, g_.session, 136, 30, 12), "abcdefghijkl");
}

TEST_F(EnterText, MaximumLengthCountsCharactersNotKeys) {
  type(0.0, "xyz\r");
  EXPECT_EQ(enter_text(g_.pc, g_.frame_counter, g_.session, 0, 0, 2), "xy");
}

TEST_F(EnterText, EnterAtOnceGivesEmptyText) {
  type(0.0, "\r");
  EXPECT_EQ(enter_text(g_.pc, g_.frame_counter, g_.session, 136, 30, 12), "");
}

TEST_F(EnterText, BackspaceRestoresTheBackgroundAndDropsOneCharacter) {
  // A patterned screen, so a restore that misses a pixel shows.
  for (size_t i = 0; i < machine_.vram.size(); ++i)
    machine_.vram[i] = static_cast<uint8_t>(i * 7 % 13 + 1);
  Frame before = machine_.vram;
  type(0.0, "\b");  // on the empty text: only the restore
  type(0.0, "AB\b\bC\bQ\r");
  EXPECT_EQ(enter_text(g_.pc, g_.frame_counter, g_.session, 136, 30, 12), "Q");
  Frame expected = before;
  draw_text(expected, 136, 30, "Q", 240);
  EXPECT_EQ(machine_.vram, expected);
}

TEST_F(EnterText, WorksAtTheScreenEdgeAndClampsTheLength) {
  for (size_t i = 0; i < machine_.vram.size(); ++i)
    machine_.vram[i] = static_cast<uint8_t>(i % 200 + 1);
  Frame before = machine_.vram;
  type(0.0, "WW\b\b\r");
  EXPECT_EQ(enter_text(g_.pc, g_.frame_counter, g_.session, 300, 195, 40), "");
  EXPECT_EQ(machine_.vram, before);
}

TEST_F(EnterText, KeepsTheFrameCounterRunning) {
  type(3.0, "\r");
  enter_text(g_.pc, g_.frame_counter, g_.session, 0, 0, 5);
  EXPECT_GT(g_.session.frame_rate, 0);
  EXPECT_EQ(g_.frame_counter.started, 1);
}

class WaitForPress : public GameTest {};

TEST_F(WaitForPress, PollLooksOnceAndConsumesOneKey) {
  EXPECT_FALSE(poll_for_press(g_.pc, Accept{.keys = true}));
  type(0.0, "xy");
  EXPECT_TRUE(poll_for_press(g_.pc, Accept{.keys = true}));
  EXPECT_EQ(machine_.read_key(), "y");
  // Keys are taken even when they do not count.
  type(host_.now(), "z");
  EXPECT_FALSE(poll_for_press(g_.pc, Accept{}));
  EXPECT_FALSE(machine_.key_waiting());
}

TEST_F(WaitForPress, PollSeesButtonsOnlyWhenAskedTo) {
  host_.add_mouse(0.0, 10, 10, 2);
  EXPECT_FALSE(poll_for_press(g_.pc, Accept{.keys = true}));
  EXPECT_TRUE(poll_for_press(g_.pc, Accept{.buttons = true}));
  EXPECT_TRUE(poll_for_press(g_.pc, Accept{.keys = true, .buttons = true}));
}

TEST_F(WaitForPress, WaitEndsOnAKeyAndCountsFrames) {
  type(1.5, "k");
  wait_for_press(g_.pc, g_.frame_counter, g_.session, Accept{.keys = true});
  EXPECT_GE(host_.now(), 1.5);
  EXPECT_FALSE(machine_.key_waiting());
  EXPECT_GT(g_.session.frame_rate, 0);
}

TEST_F(WaitForPress, WaitForAButtonSwallowsKeys) {
  type(0.1, "abc");
  host_.add_mouse(0.5, 10, 10, 1);
  wait_for_press(g_.pc, g_.frame_counter, g_.session, Accept{.buttons = true});
  EXPECT_GE(host_.now(), 0.5);
  EXPECT_FALSE(machine_.key_waiting());
}

// A click ends a wait that takes clicks once its button is up again, so
// the press reaches nothing after the wait; a button held since before the
// wait must be let go and pressed again.
TEST_F(WaitForPress, WaitForAClickEndsAsTheButtonComesUp) {
  host_.add_mouse(0.0, 10, 10, 1);  // held as the wait begins
  host_.add_mouse(0.4, 10, 10, 0);
  host_.add_mouse(0.7, 10, 10, 2);
  host_.add_mouse(0.9, 10, 10, 0);
  wait_for_press(g_.pc, g_.frame_counter, g_.session, Accept{.keys = true, .clicks = true});
  EXPECT_GE(host_.now(), 0.9);
  EXPECT_LT(host_.now(), 0.95);
  EXPECT_EQ(machine_.mouse_buttons(), 0);
}

}  // namespace
}  // namespace quobs
