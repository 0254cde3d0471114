// Where the picture lies in the window and how the pointer maps back.
#include "hosts/common/view.hpp"

#include <gtest/gtest.h>

namespace quobs::hosts {
namespace {

using Aspect = WindowOptions::Aspect;
using Scaling = WindowOptions::Scaling;

struct RectCase {
  Size output;
  Aspect aspect;
  Scaling scaling;
  OutputRect expected;
};

TEST(PictureRect, KeepsTheShapeWithCentredBars) {
  const RectCase cases[] = {
      // 4:3 fills a 4:3 window exactly.
      {{960, 720}, Aspect::vga43, Scaling::nearest, {0, 0, 960, 720}},
      // Wide window: bars left and right.
      {{1920, 1080}, Aspect::vga43, Scaling::nearest, {240, 0, 1440, 1080}},
      // Tall window: bars above and below.
      {{1000, 1000}, Aspect::vga43, Scaling::nearest, {0, 125, 1000, 750}},
      // Square pixels keep 16:10.
      {{1920, 1080}, Aspect::square, Scaling::nearest, {96, 0, 1728, 1080}},
      {{640, 400}, Aspect::square, Scaling::nearest, {0, 0, 640, 400}},
      // Sharp covers the same rectangle as nearest.
      {{1920, 1080}, Aspect::vga43, Scaling::sharp, {240, 0, 1440, 1080}},
      // Integer at 4:3: 4 x 5 is the largest pair that fits 1080 rows.
      {{1920, 1080}, Aspect::vga43, Scaling::integer, {320, 40, 1280, 1000}},
      // 5 x 6 is exactly 4:3.
      {{1600, 1200}, Aspect::vga43, Scaling::integer, {0, 0, 1600, 1200}},
      {{1920, 1080}, Aspect::square, Scaling::integer, {160, 40, 1600, 1000}},
      // 720 rows cannot take 3 x 4; 3 x 3 is larger than 2 x 2.
      {{960, 720}, Aspect::vga43, Scaling::integer, {0, 60, 960, 600}},
      // A window smaller than 320 x 200 cannot scale by whole pixels: fit it.
      {{300, 180}, Aspect::vga43, Scaling::integer, {30, 0, 240, 180}},
      // Odd sizes: the rectangle stays inside the output.
      {{1001, 751}, Aspect::vga43, Scaling::nearest, {0, 0, 1001, 751}},
      {{1025, 768}, Aspect::vga43, Scaling::nearest, {0, 0, 1024, 768}},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.output.w << "x" << c.output.h << " aspect " << static_cast<int>(c.aspect)
                 << " scaling " << static_cast<int>(c.scaling));
    OutputRect r = picture_rect(c.output, c.aspect, c.scaling);
    EXPECT_EQ(r, c.expected) << r.x << "," << r.y << " " << r.w << "x" << r.h;
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_LE(r.x + r.w, c.output.w);
    EXPECT_LE(r.y + r.h, c.output.h);
  }
}

TEST(PictureRect, IntegerFactorsGiveEvenPixelsNearestToFourThree) {
  // Horizontal factor a, vertical round(1.2 a): as close to 4:3 as whole
  // pixels allow, every pixel the same size.
  const int expected_vertical[] = {1, 2, 4, 5, 6, 7, 8, 10, 11, 12};
  for (int a = 1; a <= 10; ++a) {
    Size f = integer_factors(Size{320 * a, 200 * expected_vertical[a - 1]}, Aspect::vga43);
    EXPECT_EQ(f, (Size{a, expected_vertical[a - 1]})) << "a = " << a;
  }
  // One row short of the vertical factor drops to the next smaller pair;
  // where the rounded factor does not fit, the one on its other side may.
  EXPECT_EQ(integer_factors(Size{1600, 1199}, Aspect::vga43), (Size{4, 5}));
  EXPECT_EQ(integer_factors(Size{960, 799}, Aspect::vga43), (Size{3, 3}));
  EXPECT_EQ(integer_factors(Size{640, 599}, Aspect::vga43), (Size{2, 2}));
  EXPECT_EQ(integer_factors(Size{1280, 999}, Aspect::vga43), (Size{4, 4}));
  EXPECT_EQ(integer_factors(Size{319, 2000}, Aspect::vga43), (Size{0, 0}));
}

TEST(PictureRect, SharpScalesUpToTheNextWholeMultiple) {
  // 1440 x 1080 needs 4.5 x 5.4: nearest to 5 x 6, then smoothed down.
  EXPECT_EQ(sharp_intermediate(Size{320, 200}, OutputRect{240, 0, 1440, 1080}), (Size{1600, 1200}));
  // Exact multiples stay as they are.
  EXPECT_EQ(sharp_intermediate(Size{320, 200}, OutputRect{0, 0, 640, 400}), (Size{640, 400}));
  // The text screen is 640 wide.
  EXPECT_EQ(sharp_intermediate(Size{640, 200}, OutputRect{240, 0, 1440, 1080}), (Size{1920, 1200}));
  // Smaller than the source: no scaling up at all.
  EXPECT_EQ(sharp_intermediate(Size{320, 200}, OutputRect{0, 0, 240, 180}), (Size{320, 200}));
}

TEST(WindowToScreen, EveryPixelMapsBackToItself) {
  // 4.5 window pixels per screen column, 5.4 per row: uneven steps.
  const OutputRect r{240, 0, 1440, 1080};
  for (int x = 0; x < pc::kScreenWidth; ++x) {
    double wx = r.x + (x + 0.5) * r.w / pc::kScreenWidth;
    ScreenPoint p = window_to_screen(r, wx, 540);
    ASSERT_EQ(p.x, x);
    ASSERT_TRUE(p.inside);
  }
  for (int y = 0; y < pc::kScreenHeight; ++y) {
    double wy = r.y + (y + 0.5) * r.h / pc::kScreenHeight;
    ASSERT_EQ(window_to_screen(r, 700, wy).y, y);
  }
}

TEST(WindowToScreen, EdgesAndBarsClampToTheScreen) {
  const OutputRect r{240, 0, 1440, 1080};
  struct Case {
    double wx, wy;
    int x, y;
    bool inside;
  };
  const Case cases[] = {
      {240, 0, 0, 0, true},              // top-left corner of the picture
      {1679.9, 1079.9, 319, 199, true},  // last window pixel of the picture
      {1680, 500, 319, 92, false},       // first pixel of the right bar
      {239.5, 500, 0, 92, false},        // last pixel of the left bar
      {10, -20, 0, 0, false},            // outside the window altogether
      {5000, 5000, 319, 199, false},
  };
  for (const Case& c : cases) {
    ScreenPoint p = window_to_screen(r, c.wx, c.wy);
    EXPECT_EQ(p.x, c.x) << c.wx << "," << c.wy;
    EXPECT_EQ(p.y, c.y) << c.wx << "," << c.wy;
    EXPECT_EQ(p.inside, c.inside) << c.wx << "," << c.wy;
  }
  // No picture (a minimised window): the corner, not a division by zero.
  ScreenPoint none = window_to_screen(OutputRect{}, 100, 100);
  EXPECT_EQ(none.x, 0);
  EXPECT_FALSE(none.inside);
}

TEST(InitialWindowSize, LargestMultipleWithinMostOfTheDesktop) {
  // 85% of 1920 x 1050 is 1632 x 892: three times 320 x 240.
  EXPECT_EQ(initial_window_size(Size{1920, 1050}, Aspect::vga43), (Size{960, 720}));
  EXPECT_EQ(initial_window_size(Size{3840, 2160}, Aspect::vga43), (Size{2240, 1680}));
  EXPECT_EQ(initial_window_size(Size{1920, 1050}, Aspect::square), (Size{1280, 800}));
  // A tiny desktop still gets the picture at 1x.
  EXPECT_EQ(initial_window_size(Size{300, 200}, Aspect::vga43), (Size{320, 240}));
}

}  // namespace
}  // namespace quobs::hosts
