// Palette indices to window colours, and the text screen.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "hosts/common/view.hpp"
#include "hosts/headless/headless_host.hpp"
#include "hosts/window/frame_upload.hpp"
#include "pc/font.hpp"

namespace quobs::hosts {
namespace {

TEST(ColourTable, PixelMaskSelectsTheEntry) {
  std::array<uint8_t, 768> dac{};
  for (int i = 0; i < 256; ++i) {
    dac[i * 3 + 0] = static_cast<uint8_t>(i & 63);
    dac[i * 3 + 1] = static_cast<uint8_t>((i >> 2) & 63);
    dac[i * 3 + 2] = 63;
  }
  ColourTable full = build_colour_table(dac, 0xFF);
  EXPECT_EQ(full[0], argb(0, 0, 255));
  EXPECT_EQ(full[33], argb(pc::widen_dac(33), pc::widen_dac(8), 255));
  // With mask 0Fh, index 1Fh shows entry 0Fh.
  ColourTable masked = build_colour_table(dac, 0x0F);
  EXPECT_EQ(masked[0x1F], full[0x0F]);
  EXPECT_EQ(masked[0xF0], full[0x00]);
}

TEST(ColourTable, RebuiltOnlyWhenTheDacChanges) {
  HeadlessHost host;
  pc::Pc pc(host, pc::Dos(std::filesystem::temp_directory_path(),
                          std::filesystem::temp_directory_path()));
  pc.set_video_mode(pc::VideoMode::vga13);
  ColourCache cache;
  cache.get(pc);
  cache.get(pc);
  EXPECT_EQ(cache.rebuilds(), 1u);
  pc.outb(pc::port::dac_write_index, 7);
  pc.outb(pc::port::dac_data, 63), pc.outb(pc::port::dac_data, 0), pc.outb(pc::port::dac_data, 32);
  EXPECT_EQ(cache.get(pc)[7], argb(255, 0, 130));
  EXPECT_EQ(cache.rebuilds(), 2u);
  pc.outb(pc::port::dac_pixel_mask, 0x00);  // mask everything: every index shows entry 0
  EXPECT_EQ(cache.get(pc)[7], cache.get(pc)[0]);
  EXPECT_EQ(cache.rebuilds(), 3u);

  pc::Frame frame{};
  frame[0] = 7, frame[pc::kFrameBytes - 1] = 7;
  std::vector<uint32_t> out(pc::kFrameBytes, 0x12345678u);
  pc.outb(pc::port::dac_pixel_mask, 0xFF);
  convert_frame(frame, cache.get(pc), out.data());
  EXPECT_EQ(out[0], argb(255, 0, 130));
  EXPECT_EQ(out[pc::kFrameBytes - 1], argb(255, 0, 130));
  EXPECT_EQ(out[1], cache.get(pc)[0]);
}

// A frame and a table with every index and every colour distinct, so a
// pixel taken from the wrong place or the wrong entry shows.
struct Scrambled {
  pc::Frame frame;
  ColourTable table;
  Scrambled() {
    uint32_t x = 12345;
    for (auto& b : frame) {
      x = x * 1103515245u + 12345u;
      b = static_cast<uint8_t>(x >> 16);
    }
    for (int i = 0; i < 256; ++i) table[i] = 0x01000193u * static_cast<uint32_t>(i + 1);
  }
  uint32_t want(int x, int y) const { return table[frame[y * pc::kScreenWidth + x]]; }
};

TEST(ConvertFrame, EveryPixelAtEveryPitchAndNothingBesideTheRows) {
  Scrambled s;
  constexpr uint32_t kUntouched = 0xDEADBEEFu;
  for (int pitch :
       {pc::kScreenWidth * 4, pc::kScreenWidth * 4 + 4, pc::kScreenWidth * 4 + 12, 2048}) {
    const int stride = pitch / 4;
    std::vector<uint32_t> out(static_cast<size_t>(stride) * pc::kScreenHeight + 1, kUntouched);
    convert_frame(s.frame, s.table, out.data(), pitch);
    for (int y = 0; y < pc::kScreenHeight; ++y)
      for (int x = 0; x < stride; ++x) {
        uint32_t want = x < pc::kScreenWidth ? s.want(x, y) : kUntouched;
        ASSERT_EQ(out[y * stride + x], want) << "pitch " << pitch << " at " << x << "," << y;
      }
    EXPECT_EQ(out.back(), kUntouched) << pitch;
  }
  std::vector<uint32_t> flat(pc::kFrameBytes + 1, kUntouched);
  convert_frame(s.frame, s.table, flat.data());
  for (int i = 0; i < pc::kFrameBytes; ++i) ASSERT_EQ(flat[i], s.table[s.frame[i]]) << i;
  EXPECT_EQ(flat.back(), kUntouched);
}

// Straight into a streaming texture of SDL's software renderer, then drawn
// one to one onto a surface and read back.
TEST(ConvertFrame, UploadFillsTheStreamingTexture) {
  Scrambled s;
  for (uint32_t& c : s.table) c |= 0xFF000000u;  // opaque, as the host's colours are
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, pc::kScreenWidth, pc::kScreenHeight, 32,
                                                       SDL_PIXELFORMAT_ARGB8888);
  ASSERT_NE(target, nullptr);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
  ASSERT_NE(renderer, nullptr);
  SDL_Texture* texture =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                        pc::kScreenWidth, pc::kScreenHeight);
  ASSERT_NE(texture, nullptr);
  ASSERT_TRUE(upload_frame(texture, s.frame, s.table));
  ASSERT_EQ(SDL_RenderCopy(renderer, texture, nullptr, nullptr), 0);
  SDL_RenderPresent(renderer);
  for (int y = 0; y < pc::kScreenHeight; ++y) {
    auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(target->pixels) +
                                                  y * target->pitch);
    for (int x = 0; x < pc::kScreenWidth; ++x) ASSERT_EQ(row[x], s.want(x, y)) << x << "," << y;
  }
  // A texture that cannot be locked is refused, not written.
  SDL_Texture* fixed =
      SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC,
                        pc::kScreenWidth, pc::kScreenHeight);
  ASSERT_NE(fixed, nullptr);
  EXPECT_FALSE(upload_frame(fixed, s.frame, s.table));
  SDL_DestroyTexture(fixed);
  SDL_DestroyTexture(texture);
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);
}

// A picture kept up to date by its changes: after each change the colours
// are those of a whole conversion of the new frame, and the box returned
// is the tight box round the changed groups of eight pixels.
struct KeptPicture {
  Scrambled s;
  pc::Frame shown;
  std::vector<uint32_t> out;
  KeptPicture() : shown(s.frame), out(pc::kFrameBytes) {
    convert_frame(s.frame, s.table, out.data());
  }

  ChangedRect change(const std::vector<std::pair<int, int>>& points) {
    for (auto [x, y] : points) s.frame[y * pc::kScreenWidth + x] ^= 0x5A;
    return convert_changes(s.frame, s.table, shown, out.data());
  }
  // Empty when the colours and the kept frame are those of the frame.
  std::string mismatch() const {
    for (int i = 0; i < pc::kFrameBytes; ++i)
      if (out[i] != s.table[s.frame[i]] || shown[i] != s.frame[i])
        return "at " + std::to_string(i % pc::kScreenWidth) + "," +
               std::to_string(i / pc::kScreenWidth);
    return {};
  }
};

TEST(ConvertChanges, TheBoxRoundTheChangedGroups) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> points;
    ChangedRect want;
  } cases[] = {
      {"nothing", {}, {}},
      {"the first pixel", {{0, 0}}, {0, 0, 8, 1}},
      {"the last pixel", {{319, 199}}, {312, 199, 8, 1}},
      {"the last of a group and the first of the next", {{7, 40}, {8, 40}}, {0, 40, 16, 1}},
      {"two far apart", {{5, 10}, {300, 150}}, {0, 10, 304, 141}},
      {"a column", {{100, 0}, {100, 199}}, {96, 0, 8, 200}},
      {"the four corners", {{0, 0}, {319, 0}, {0, 199}, {319, 199}}, {0, 0, 320, 200}},
  };
  for (const Case& c : cases) {
    KeptPicture p;
    EXPECT_EQ(p.change(c.points), c.want) << c.what;
    EXPECT_EQ(p.mismatch(), "") << c.what;
    // The same frame again changes nothing.
    EXPECT_TRUE(p.change({}).empty()) << c.what;
  }
}

TEST(ConvertChanges, ManyChangesInTurnKeepTheWholePicture) {
  KeptPicture p;
  uint32_t r = 99;
  auto next = [&r](int n) {
    r = r * 1664525u + 1013904223u;
    return static_cast<int>((r >> 8) % static_cast<uint32_t>(n));
  };
  for (int round = 0; round < 200; ++round) {
    std::vector<std::pair<int, int>> points;
    // A sprite-sized patch somewhere, and a few single pixels.
    const int x0 = next(pc::kScreenWidth - 24), y0 = next(pc::kScreenHeight - 24);
    for (int y = y0; y < y0 + 1 + next(24); ++y)
      for (int x = x0; x < x0 + 1 + next(24); ++x) points.emplace_back(x, y);
    for (int i = next(4); i > 0; --i)
      points.emplace_back(next(pc::kScreenWidth), next(pc::kScreenHeight));
    ChangedRect box = p.change(points);
    for (auto [x, y] : points)
      ASSERT_TRUE(x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h)
          << "round " << round << ": " << x << "," << y << " outside the box";
    ASSERT_EQ(p.mismatch(), "") << "round " << round;
  }
}

TEST(TextScreen, GlyphsInTheAttributeColours) {
  std::array<pc::TextCell, 80 * 25> cells{};
  cells[0] = pc::TextCell{'A', 0x1E};             // yellow on blue
  cells[80 * 24 + 79] = pc::TextCell{'#', 0x9C};  // blink bit set: light red on blue
  std::vector<uint32_t> out(kTextPixelsWide * kTextPixelsHigh);
  render_text_screen(cells, out.data());
  auto check_cell = [&](int row, int col, uint8_t ch, uint32_t fg, uint32_t bg) {
    const pc::Glyph& g = pc::glyph_for(ch);
    for (int r = 0; r < 8; ++r)
      for (int b = 0; b < 8; ++b) {
        uint32_t px = out[(row * 8 + r) * kTextPixelsWide + col * 8 + b];
        ASSERT_EQ(px, (g[r] & (0x80 >> b)) ? fg : bg) << "row " << r << " bit " << b;
      }
  };
  check_cell(0, 0, 'A', argb(0xFF, 0xFF, 0x55), argb(0x00, 0x00, 0xAA));
  check_cell(24, 79, '#', argb(0xFF, 0x55, 0x55), argb(0x00, 0x00, 0xAA));
  // An empty cell: a blank in light grey on black.
  check_cell(10, 40, ' ', cga_colour(7), argb(0, 0, 0));
}

}  // namespace
}  // namespace quobs::hosts
