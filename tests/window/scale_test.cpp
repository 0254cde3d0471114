// The software path's scaling against the plain definition of nearest
// scaling (output pixel (x, y) shows source pixel (x * sw / w, y * sh / h)),
// at whole and fractional factors, and drawn one changed row at a time.
#include "hosts/window/scale.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quobs::hosts {
namespace {

TEST(RowScaler, MatchesNearestScalingAtEverySize) {
  const Size sizes[] = {{320, 200}, {640, 400},   {960, 720}, {1000, 750},
                        {333, 201}, {1280, 1000}, {1200, 900}};
  for (Size source :
       {Size{pc::kScreenWidth, pc::kScreenHeight}, Size{kTextPixelsWide, kTextPixelsHigh}}) {
    std::vector<uint32_t> src(static_cast<size_t>(source.w) * source.h);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint32_t>(i * 2654435761u);
    for (Size out : sizes) {
      if (out.w < source.w) continue;
      SCOPED_TRACE(testing::Message() << source.w << " to " << out.w << "x" << out.h);
      RowScaler s;
      s.set_sizes(source, out);
      const int pitch = (out.w + 3) * 4;  // rows wider than the picture
      std::vector<uint32_t> dst(static_cast<size_t>(pitch / 4) * out.h, 0xDEADBEEF);
      for (int y = 0; y < source.h; ++y)
        s.draw_row(y, src.data() + static_cast<size_t>(y) * source.w,
                   reinterpret_cast<uint8_t*>(dst.data()), pitch);
      int wrong = 0;
      for (int y = 0; y < out.h; ++y) {
        for (int x = 0; x < out.w; ++x) {
          uint32_t want =
              src[static_cast<size_t>(y * source.h / out.h) * source.w + x * source.w / out.w];
          wrong += dst[static_cast<size_t>(y) * (pitch / 4) + x] != want;
        }
        for (int x = out.w; x < pitch / 4; ++x)
          wrong += dst[static_cast<size_t>(y) * (pitch / 4) + x] != 0xDEADBEEF;
      }
      EXPECT_EQ(wrong, 0);
      EXPECT_EQ(s.first_row(0), 0);
      EXPECT_EQ(s.end_row(source.h - 1), out.h);
    }
  }
}

TEST(DrawNotice, DarkensABandAndWritesOverIt) {
  std::vector<uint32_t> pixels(pc::kScreenWidth * pc::kScreenHeight, 0xFFFFFFFF);
  draw_notice(pixels.data(), Size{pc::kScreenWidth, pc::kScreenHeight}, "Paused");
  EXPECT_EQ(pixels[0], 0xFFFFFFFFu);  // top row untouched
  EXPECT_EQ(pixels[(pc::kScreenHeight / 2 - 12) * pc::kScreenWidth], 0xFF7F7F7Fu);  // the band
  int lit = 0;
  for (int y = pc::kScreenHeight / 2 - 8; y < pc::kScreenHeight / 2 + 8; ++y)
    for (int x = 0; x < pc::kScreenWidth; ++x)
      lit += pixels[y * pc::kScreenWidth + x] == 0xFFFFFFFFu;
  EXPECT_GT(lit, 100);  // the letters
}

}  // namespace
}  // namespace quobs::hosts
