#include "engine/blitter.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "hosts/headless/headless_host.hpp"

namespace quobs {
namespace {

constexpr uint8_t kBackground = 0xEE;

// A w x h image whose pixels are all different and never 0.
std::vector<uint8_t> numbered_image(int w, int h) {
  std::vector<uint8_t> img(4 + static_cast<size_t>(w * h));
  img[0] = static_cast<uint8_t>((w * 8) & 0xFF);
  img[1] = static_cast<uint8_t>((w * 8) >> 8);
  img[2] = static_cast<uint8_t>(h);
  img[3] = 0;
  for (int i = 0; i < w * h; ++i)
    img[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(1 + i % 200);
  return img;
}

uint8_t pixel(const std::vector<uint8_t>& img, int w, int r, int c) {
  return img[4 + static_cast<size_t>(r * w + c)];
}

std::unique_ptr<Frame> filled_frame(uint8_t v = kBackground) {
  auto f = std::make_unique<Frame>();
  f->fill(v);
  return f;
}

uint8_t at(const Frame& f, int x, int y) { return f[static_cast<size_t>(y * 320 + x)]; }

struct ClipCase {
  int w, h, x, y;
};

// Every image pixel whose screen position is on the frame lands there, and
// nothing else changes.
TEST(PutSprite, ClipsAtEveryEdge) {
  const ClipCase cases[] = {
      {16, 16, -5, 40},   {16, 16, 310, 40},  {36, 6, 100, -3},    {36, 6, 100, -6},
      {36, 6, 100, 197},  {16, 16, 320, 10},  {16, 16, 10, 200},   {16, 16, -16, 10},
      {16, 16, -15, 10},  {16, 16, 304, 184}, {28, 10, -27, -9},   {28, 10, 319, 199},
      {28, 10, 292, 190}, {36, 6, 0, 0},      {255, 255, 100, 20}, {255, 255, 30, -10},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " at " << c.x << "," << c.y);
    auto img = numbered_image(c.w, c.h);
    auto f = filled_frame();
    put_sprite(img, static_cast<int16_t>(c.x), static_cast<int16_t>(c.y), *f);
    auto expected = filled_frame();
    for (int r = 0; r < c.h; ++r)
      for (int k = 0; k < c.w; ++k) {
        int sx = c.x + k, sy = c.y + r;
        if (sx >= 0 && sx < 320 && sy >= 0 && sy < 200)
          (*expected)[static_cast<size_t>(sy * 320 + sx)] = pixel(img, c.w, r, k);
      }
    ASSERT_TRUE(*f == *expected);
  }
}

TEST(PutSprite, NamedClipEdges) {
  auto img = numbered_image(16, 16);
  auto f = filled_frame();
  put_sprite(img, -5, 50, *f);
  EXPECT_EQ(at(*f, 0, 50), pixel(img, 16, 0, 5));
  EXPECT_EQ(at(*f, 10, 65), pixel(img, 16, 15, 15));
  EXPECT_EQ(at(*f, 11, 50), kBackground);

  f = filled_frame();
  put_sprite(img, 1 - 16, 0, *f);  // only the last column shows, at column 0
  EXPECT_EQ(at(*f, 0, 0), pixel(img, 16, 0, 15));
  EXPECT_EQ(at(*f, 1, 0), kBackground);
}

TEST(PutSprite, ColourZeroIsTransparent) {
  auto img = numbered_image(4, 2);
  img[4 + 1] = 0;
  img[4 + 6] = 0;
  auto f = filled_frame();
  put_sprite(img, 10, 10, *f);
  EXPECT_EQ(at(*f, 10, 10), pixel(img, 4, 0, 0));
  EXPECT_EQ(at(*f, 11, 10), kBackground);
  EXPECT_EQ(at(*f, 12, 11), kBackground);
  EXPECT_EQ(at(*f, 13, 11), pixel(img, 4, 1, 3));
}

TEST(PutSprite, ImagesThatCannotBeDrawnSafelyAreSkipped) {
  auto short_img = numbered_image(16, 16);
  short_img.resize(4 + 16 * 15);  // header promises a row more than there is
  auto wide = numbered_image(256, 1);
  for (const auto* img : {&short_img, &wide}) {
    auto f = filled_frame();
    put_sprite(*img, 0, 0, *f);
    put_sprite_rotated(*img, 100, 100, 30, *f);
    EXPECT_TRUE(*f == *filled_frame());
  }
}

// A 3 x 3 image holding one pixel at (dx, dy) from its centre.
std::vector<uint8_t> one_pixel_image(int dx, int dy, uint8_t colour = 7) {
  std::vector<uint8_t> img = numbered_image(3, 3);
  for (size_t i = 4; i < img.size(); ++i) img[i] = 0;
  img[4 + static_cast<size_t>((1 + dy) * 3 + (1 + dx))] = colour;
  return img;
}

TEST(PutSpriteRotated, MapsPixelsWithFlooredShift) {
  struct Case {
    int angle, dx, dy, want_x, want_y;
  };
  const Case cases[] = {
      {0, 1, 0, 1, 0},    {90, 1, 0, 0, 1},  {180, 1, 0, -1, 0},
      {270, 1, 0, 0, -1}, {45, 1, 0, 0, 0},  {45, -1, 0, -1, -1},  // -91 >> 7 is -1, not 0
      {45, 0, 1, -1, 0},  {90, 0, -1, 1, 0}, {0, -1, -1, -1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "angle " << c.angle << " d " << c.dx << "," << c.dy);
    auto f = filled_frame();
    put_sprite_rotated(one_pixel_image(c.dx, c.dy), 100, 100, static_cast<int16_t>(c.angle), *f);
    auto expected = filled_frame();
    (*expected)[static_cast<size_t>((100 + c.want_y) * 320 + 100 + c.want_x)] = 7;
    (*expected)[static_cast<size_t>((100 + c.want_y) * 320 + 101 + c.want_x)] = 7;
    ASSERT_TRUE(*f == *expected);
  }
}

TEST(PutSpriteRotated, PairsThatLeaveTheFrameAreDroppedWhole) {
  struct Case {
    int x, y;
    bool drawn;
  };
  // The single pixel sits at the centre, so it lands on (x, y).
  const Case cases[] = {{318, 50, true}, {319, 50, false}, {0, 50, true},   {-1, 50, false},
                        {50, 0, true},   {50, 199, true},  {50, -1, false}, {50, 200, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.x << "," << c.y);
    auto f = filled_frame();
    put_sprite_rotated(one_pixel_image(0, 0), static_cast<int16_t>(c.x), static_cast<int16_t>(c.y),
                       0, *f);
    auto expected = filled_frame();
    if (c.drawn) {
      (*expected)[static_cast<size_t>(c.y * 320 + c.x)] = 7;
      (*expected)[static_cast<size_t>(c.y * 320 + c.x + 1)] = 7;
    }
    ASSERT_TRUE(*f == *expected);
  }
}

TEST(PutSpriteRotated, UnrotatedDrawsEveryPixelDoubledAndLaterOnesWin) {
  auto img = numbered_image(4, 2);
  img[4 + 5] = 0;  // row 1, column 1 is transparent
  auto f = filled_frame();
  put_sprite_rotated(img, 50, 50, 0, *f);  // half sizes 2 and 1: top-left lands on (48, 49)
  for (int r = 0; r < 2; ++r)
    for (int k = 0; k < 4; ++k) {
      uint8_t p = pixel(img, 4, r, k);
      // A transparent pixel shows its left neighbour's doubled copy.
      uint8_t want = p != 0 ? p : pixel(img, 4, r, k - 1);
      EXPECT_EQ(at(*f, 48 + k, 49 + r), want) << r << "," << k;
    }
  EXPECT_EQ(at(*f, 52, 49), pixel(img, 4, 0, 3));  // the last column's copy
  EXPECT_EQ(at(*f, 47, 49), kBackground);
}

// The rotated put written out as plainly as it can be: every opaque pixel
// turned about the centre with a floored division, its pair written only
// when both pixels lie on the frame.
void plain_rotated_put(SpriteImage image, int x, int y, int angle, Frame& f) {
  const int w = (image[0] | (image[1] << 8)) / 8, h = image[2] | (image[3] << 8);
  const int sn = sine_lookup(static_cast<int16_t>(angle));
  const int cs = cosine_lookup(static_cast<int16_t>(angle));
  auto floor_div = [](int a) { return a >= 0 ? a / 128 : -((-a + 127) / 128); };
  for (int r = 0; r < h; ++r) {
    for (int k = 0; k < w; ++k) {
      const uint8_t p = image[4 + static_cast<size_t>(r * w + k)];
      if (p == 0) continue;
      const int dx = k - w / 2, dy = r - h / 2;
      const int px = x + floor_div(dx * cs - dy * sn), py = y + floor_div(dx * sn + dy * cs);
      if (px < 0 || px > 318 || py < 0 || py > 199) continue;
      f[static_cast<size_t>(py * 320 + px)] = p;
      f[static_cast<size_t>(py * 320 + px + 1)] = p;
    }
  }
}

// A w x h image with about half of its pixels transparent, the rest in
// colours that differ from each other and from the frame's.
std::vector<uint8_t> speckled_image(int w, int h, std::mt19937& rng) {
  std::vector<uint8_t> img = numbered_image(w, h);
  for (size_t i = 4; i < img.size(); ++i)
    if (rng() % 2 == 0) img[i] = 0;
  return img;
}

// The put and the kept turns must draw what the plain loop draws, at every
// angle, wherever the image lands: inside the frame, over each edge and
// corner, and far off it; and again once the turns are kept; and after the
// image's bytes change under the same turns.
TEST(PutSpriteRotated, MatchesThePlainLoopAtEveryAngleAndPlace) {
  std::mt19937 rng(7211);
  const std::vector<std::vector<uint8_t>> images = {
      speckled_image(16, 16, rng), speckled_image(7, 3, rng), speckled_image(36, 6, rng),
      numbered_image(17, 9), std::vector<uint8_t>(4 + 5 * 5, 0)};  // the last wholly transparent
  const int xs[] = {-30, -9, -3, 0, 4, 11, 12, 160, 306, 308, 312, 316, 318, 319, 330, 350};
  const int ys[] = {-30, -8, -1, 0, 6, 100, 190, 193, 199, 205, 230};
  auto background = filled_frame();
  for (size_t i = 0; i < background->size(); ++i) (*background)[i] = static_cast<uint8_t>(i * 7);
  for (const auto& base : images) {
    std::vector<uint8_t> img = base;
    if (img[0] == 0) img[0] = 40, img[2] = 5;  // the transparent image's 5 x 5 header
    SpriteTurns turns;
    for (int angle = 0; angle < 360; angle += 3) {
      for (int pass = 0; pass < 2; ++pass) {  // making the turn, then keeping it
        const int x = xs[static_cast<size_t>(angle / 3) % std::size(xs)];
        const int y = ys[static_cast<size_t>(angle / 3 + pass) % std::size(ys)];
        SCOPED_TRACE(::testing::Message()
                     << "image " << (img[0] | img[1] << 8) / 8 << "x" << int{img[2]} << " angle "
                     << angle << " at " << x << "," << y);
        auto want = std::make_unique<Frame>(*background);
        plain_rotated_put(img, x, y, angle, *want);
        auto put = std::make_unique<Frame>(*background);
        put_sprite_rotated(img, static_cast<int16_t>(x), static_cast<int16_t>(y),
                           static_cast<int16_t>(angle), *put);
        ASSERT_TRUE(*put == *want);
        auto kept = std::make_unique<Frame>(*background);
        turns.put(img, static_cast<int16_t>(x), static_cast<int16_t>(y),
                  static_cast<int16_t>(angle), *kept);
        ASSERT_TRUE(*kept == *want);
      }
    }
    // Every angle at the centre and pressed against each side, from turns
    // made for other bytes, which must be made again.
    for (size_t i = 4; i < img.size(); ++i) img[i] = static_cast<uint8_t>(img[i] ^ 0x5A);
    for (int angle = 0; angle < 360; ++angle) {
      const int places[][2] = {{160, 100}, {6, 100}, {314, 100}, {160, 4}, {160, 196}};
      for (const auto& at : places) {
        SCOPED_TRACE(::testing::Message()
                     << "changed image, angle " << angle << " at " << at[0] << "," << at[1]);
        auto want = std::make_unique<Frame>(*background);
        plain_rotated_put(img, at[0], at[1], angle, *want);
        auto kept = std::make_unique<Frame>(*background);
        turns.put(img, static_cast<int16_t>(at[0]), static_cast<int16_t>(at[1]),
                  static_cast<int16_t>(angle), *kept);
        ASSERT_TRUE(*kept == *want);
      }
    }
  }
}

TEST(SineTable, KnownEntries) {
  struct Case {
    int angle, sine, cosine;
  };
  const Case cases[] = {{0, 0, 128},  {90, 128, 0},  {180, 0, -128}, {270, -128, 0},
                        {45, 91, 91}, {30, 64, 111}, {359, -2, 128}, {135, 91, -91}};
  for (const Case& c : cases) {
    EXPECT_EQ(sine_lookup(static_cast<int16_t>(c.angle)), c.sine) << c.angle;
    EXPECT_EQ(cosine_lookup(static_cast<int16_t>(c.angle)), c.cosine) << c.angle;
  }
  // An angle outside 0..359 is brought into range instead of reading past
  // the table.
  EXPECT_EQ(sine_lookup(360), 0);
  EXPECT_EQ(sine_lookup(-90), -128);
}

TEST(CopySpan, CopiesWordsAndCutsAtTheEndOfEitherFrame) {
  struct Case {
    int32_t src, dest;
    int16_t count;
    int32_t copied;  // bytes expected to arrive
  };
  const Case cases[] = {{0, 0, 16, 64},       {1000, 2000, 16, 64}, {63936, 0, 16, 64},
                        {63990, 100, 16, 10}, {100, 63998, 16, 2},  {0, 0, 0, 0},
                        {0, 0, -3, 0},        {64000, 0, 1, 0},     {-4, 0, 2, 0},
                        {0, 0, 16000, 64000}};
  auto src = std::make_unique<Frame>();
  for (size_t i = 0; i < src->size(); ++i) (*src)[i] = static_cast<uint8_t>(1 + i % 251);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.src << " -> " << c.dest << " x" << c.count);
    auto dest = filled_frame(0);
    copy_span(*src, c.src, *dest, c.dest, c.count);
    auto expected = filled_frame(0);
    for (int32_t i = 0; i < c.copied; ++i)
      (*expected)[static_cast<size_t>(c.dest + i)] = (*src)[static_cast<size_t>(c.src + i)];
    ASSERT_TRUE(*dest == *expected);
  }
}

TEST(CopyFrame, CopiesEveryByte) {
  auto src = std::make_unique<Frame>();
  for (size_t i = 0; i < src->size(); ++i) (*src)[i] = static_cast<uint8_t>(i * 7);
  auto dest = filled_frame();
  copy_frame(*src, *dest);
  EXPECT_TRUE(*src == *dest);
}

TEST(PlotPixel, StoresLowByteAndDropsPixelsOffTheFrame) {
  auto f = filled_frame();
  plot_pixel(*f, 319, 199, 256 + 5);
  plot_pixel(*f, 0, 0, 9);
  EXPECT_EQ(at(*f, 319, 199), 5);
  EXPECT_EQ(at(*f, 0, 0), 9);
  auto before = *f;
  for (auto [x, y] : {std::pair{320, 0}, {-1, 5}, {5, 200}, {5, -1}})
    plot_pixel(*f, static_cast<int16_t>(x), static_cast<int16_t>(y), 1);
  EXPECT_TRUE(*f == before);
}

TEST(GrabSprite, WritesHeaderAndRowsThatPutSpriteRedraws) {
  auto screen = std::make_unique<Frame>();
  for (size_t i = 0; i < screen->size(); ++i)
    (*screen)[i] = static_cast<uint8_t>(1 + (i * 13) % 250);
  ImageSlot<36, 6> slot{};
  grab_sprite(*screen, 18, 1, 53, 6, slot);
  EXPECT_EQ(slot[0] | slot[1] << 8, 36 * 8);
  EXPECT_EQ(slot[2] | slot[3] << 8, 6);
  EXPECT_EQ(slot[4], at(*screen, 18, 1));
  EXPECT_EQ(slot[4 + 35], at(*screen, 53, 1));
  EXPECT_EQ(slot[4 + 36], at(*screen, 18, 2));
  EXPECT_EQ(slot[4 + 36 * 6 - 1], at(*screen, 53, 6));

  auto f = filled_frame();
  put_sprite(slot, 18, 1, *f);
  for (int y = 1; y <= 6; ++y)
    for (int x = 18; x <= 53; ++x) ASSERT_EQ(at(*f, x, y), at(*screen, x, y));
}

TEST(GrabSprite, RefusesRectanglesOffTheScreenOrTooBigForTheSlot) {
  Frame screen{};
  ImageSlot<16, 16> slot{};
  struct Case {
    int x1, y1, x2, y2;
  };
  const Case bad[] = {
      {-1, 0, 14, 15}, {310, 0, 325, 15}, {0, 190, 15, 205}, {0, 0, 16, 16}, {5, 5, 4, 5}};
  for (const Case& c : bad) {
    try {
      grab_sprite(screen, static_cast<int16_t>(c.x1), static_cast<int16_t>(c.y1),
                  static_cast<int16_t>(c.x2), static_cast<int16_t>(c.y2), slot);
      ADD_FAILURE() << "no error for " << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    } catch (const pc::DosError& e) {
      EXPECT_EQ(e.number, pc::err::illegal_function_call);
    }
  }
}

TEST(WaitRetrace, ReturnsAtTheStartOfTheNextRetrace) {
  hosts::HeadlessHost host;
  pc::Pc machine(host, pc::Dos());
  // Inside a retrace: its end is waited for first, then the next start.
  host.advance(10 * pc::kRetracePeriod + pc::kRetraceLength / 2);
  ASSERT_TRUE(machine.in_retrace());
  wait_retrace(machine, 1);
  EXPECT_NEAR(host.now(), 11 * pc::kRetracePeriod, 1e-9);
  EXPECT_TRUE(machine.in_retrace());

  // Outside a retrace: count starts later.
  host.advance(pc::kRetracePeriod / 2);
  wait_retrace(machine, 3);
  EXPECT_NEAR(host.now(), 14 * pc::kRetracePeriod, 1e-9);
}

}  // namespace
}  // namespace quobs
