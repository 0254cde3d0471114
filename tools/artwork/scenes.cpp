#include "tools/artwork/scenes.hpp"

#include <algorithm>
#include <string>

#include "engine/data_files.hpp"
#include "tools/artwork/draw.hpp"
#include "tools/artwork/ramps.hpp"

namespace quobs::tools {
namespace {

using namespace scene;

// ---------------------------------------------------------------- pieces

// A ridge of hills: the height at column x is base + the sum of three waves.
struct Ridge {
  int base;
  double a1, f1, p1, a2, f2, p2, a3, f3, p3;
  int top(int x) const {
    double h = base + a1 * sine(x * f1 + p1) + a2 * sine(x * f2 + p2) + a3 * sine(x * f3 + p3);
    return static_cast<int>(h >= 0 ? h + 0.5 : h - 0.5);
  }
};

// Fills the ridge down to `bottom`, lit along its crest: the first `rim`
// rows use the ramp's lightest entries, then it darkens down the slope.
void fill_ridge(Picture& p, const Ridge& r, int bottom, int first, int count, int rim) {
  for (int x = 0; x < p.width; ++x) {
    int t = r.top(x);
    for (int y = std::max(t, 0); y <= bottom; ++y) {
      int depth = y - t;
      int t16 = depth < rim ? depth * 16 / std::max(rim, 1)
                            : 16 + (depth - rim) * 16 * (count - 2) / std::max(bottom - t - rim, 8);
      p.set(x, y, dithered(first, count, t16, x, y));
    }
  }
}

// Fills a ridge in the dark down to row 156: its crest, `rim` rows deep, in
// night + 7 with a dithered sprinkle of moonlit snow on the top row (where
// the dither threshold is below `snow`), then the four entries from `first`
// dithered at `fade` sixteenths of a step, `step` sixteenths nearer `first`
// every row down.
void fill_dark_ridge(Picture& p, const Ridge& r, int first, int rim, int snow, int fade, int step) {
  for (int x = 0; x < p.width; ++x) {
    int t = r.top(x);
    for (int y = t; y <= 156; ++y)
      p.set(x, y,
            y - t < rim ? (y == t && bayer(x, y) < snow ? ramp::steel + 5 : ramp::night + 7)
                        : dithered(first, 4, fade - std::min((y - t - rim) * step, fade), x, y));
  }
}

// Pine tree with its tip at (x, y).
void pine(Picture& p, int x, int y, int h, int dark, int light, int trunk) {
  for (int j = 0; j < h; ++j) {
    int half = 1 + (j % (h / 3 + 1)) * 2 / 3 + j / 4;
    for (int i = -half; i <= half; ++i) p.set(x + i, y + j, i < 0 ? light : dark);
  }
  p.fill_rect(x - 1, y + h, x, y + h + 2, trunk);
}

// Water from the surface row down to the bottom: lighter near the surface,
// with short wave highlights scattered by a fixed seed.
void water(Picture& p, int top, int first, int count, uint32_t seed, int glint) {
  vertical_ramp(p, top, p.height - 1, first, count);
  ArtRng rng(seed);
  for (int n = 0; n < 140; ++n) {
    int y = top + 2 + rng.below(p.height - top - 2);
    int x = rng.below(p.width);
    int len = 3 + rng.below(6) + (y - top) / 3;
    for (int i = 0; i < len; ++i) p.set(x + i, y, std::max(first, p.at(x + i, y) - 3));
  }
  // The surface line, broken into little crests.
  for (int x = 0; x < p.width; ++x) {
    p.set(x, top, (x / 3 + x / 7) % 3 == 0 ? glint : first);
    if ((x * 7) % 11 < 3) p.set(x, top + 1, glint);
  }
}

// Stone quay face between the ground line and the water.
void quay(Picture& p, int top, int bottom, uint32_t seed) {
  ArtRng rng(seed);
  p.fill_rect(0, top, p.width - 1, top, ramp::stone + 0);
  p.fill_rect(0, top + 1, p.width - 1, top + 1, ramp::stone + 1);
  for (int row = 0, y = top + 2; y <= bottom; ++row, y += 7) {
    int offset = (row & 1) ? 11 : 0;
    for (int x = -offset; x < p.width; x += 22) {
      int shade = ramp::stone + 2 + rng.below(3);
      p.fill_rect(x, y, x + 20, std::min(y + 5, bottom), shade);
      p.fill_rect(x, y, x + 20, y, shade - 1);  // lit top edge of each block
    }
    p.fill_rect(0, std::min(y + 6, bottom), p.width - 1, std::min(y + 6, bottom), ramp::stone + 7);
  }
}

// Red-and-white lighthouse at the right with its gallery under the launch point.
void lighthouse(Picture& p) {
  int gallery = kLaunchY + 9;  // a quob's feet rest here before it leaps
  for (int y = gallery; y < kGroundTop; ++y) {
    int t = (y - gallery);
    int half = 12 + t / 12;  // the tower widens towards its foot
    int cx = 302;
    bool red = ((y - gallery) / 14) % 2 == 0;
    for (int x = cx - half; x <= cx + half; ++x) {
      int lit = (x - (cx - half)) * 8 / (2 * half + 1);  // light from the left
      int c = red ? ramp::brick + std::min(1 + lit * 5 / 8, 7) : ramp::grey + std::max(15 - lit, 8);
      p.set(x, y, c);
    }
  }
  // Gallery with railing, lamp room to the right of the launch point.
  p.fill_rect(284, gallery, 319, gallery + 2, ramp::steel + 6);
  for (int x = 285; x <= 319; x += 3) p.fill_rect(x, gallery - 5, x, gallery - 1, ramp::steel + 6);
  p.fill_rect(284, gallery - 6, 319, gallery - 6, ramp::steel + 6);
  p.fill_rect(309, gallery - 18, 319, gallery - 7, ramp::flame + 1);
  p.fill_rect(309, gallery - 18, 310, gallery - 7, ramp::steel + 6);
  p.fill_rect(306, gallery - 22, 319, gallery - 19, ramp::red + 4);
  // Door and windows.
  p.fill_rect(296, kGroundTop - 14, 304, kGroundTop - 1, ramp::wood + 5);
  for (int y = gallery + 20; y < kGroundTop - 30; y += 28)
    p.fill_rect(299, y, 302, y + 6, ramp::steel + 6);
}

// Cottage at the left edge: the quobs' home. Its slate roof and chimney
// stay dark, since the results stand over them.
void cottage(Picture& p, int wall_first) {
  int ground = kGroundTop - 1;
  p.fill_rect(0, ground - 26, 30, ground, wall_first + 1);
  for (int y = ground - 26; y <= ground; y += 4)
    p.fill_rect(0, y, 30, y, wall_first + 3);  // boards
  // Slate roof.
  for (int j = 0; j < 16; ++j)
    for (int x = -2; x <= 34 - j; ++x)
      p.set(x, ground - 27 - j, ramp::steel + (j % 3 == 0 ? 5 : 6));
  p.fill_rect(22, ground - 47, 26, ground - 36, ramp::steel + 7);  // chimney
  p.fill_rect(21, ground - 47, 27, ground - 47, ramp::brick + 6);
  // Door open to the screen edge and a lit window.
  p.fill_rect(8, ground - 17, 17, ground, ramp::wood + 6);
  p.fill_rect(15, ground - 10, 15, ground - 9, ramp::sun + 1);
  p.fill_rect(21, ground - 20, 27, ground - 14, ramp::flame + 1);
  p.fill_rect(24, ground - 20, 24, ground - 14, wall_first + 5);
  // A flag on the roof says "home".
  p.fill_rect(4, ground - 60, 4, ground - 36, ramp::steel + 6);
  for (int j = 0; j < 7; ++j)
    p.fill_rect(5, ground - 60 + j, 5 + 12 - j * 3 / 2, ground - 60 + j, ramp::brick + 2);
}

// A low, flat cloud of width about 2 * half: the rows just above the menus
// are the only sky kept free of text.
void flat_cloud(Picture& p, int cx, int cy, int half) {
  fill_ellipse(p, cx - half / 2, cy + 1, half / 2 + 2, 2, ramp::grey + 11);
  fill_ellipse(p, cx + half / 2, cy + 1, half / 2 + 3, 2, ramp::grey + 11);
  fill_ellipse(p, cx - half / 3, cy, half / 2 + 1, 2, ramp::grey + 15);
  fill_ellipse(p, cx + half / 3, cy - 1, half / 2, 2, ramp::grey + 14);
}

// Stars of the night sky: scattered points of grey and pale blue.
void stars(Picture& p, int bottom, uint32_t seed) {
  ArtRng rng(seed);
  for (int n = 0; n < 150; ++n) {
    int x = rng.below(p.width), y = rng.below(bottom);
    int c = rng.below(4) == 0 ? ramp::grey + 15 : ramp::grey + 9 + rng.below(5);
    p.set(x, y, c);
    if (rng.below(12) == 0) {  // a few bright ones with a cross of light
      p.set(x - 1, y, ramp::grey + 8);
      p.set(x + 1, y, ramp::grey + 8);
      p.set(x, y - 1, ramp::grey + 8);
      p.set(x, y + 1, ramp::grey + 8);
    }
  }
}

// ---------------------------------------------------------------- scenes

// The menus stand over the middle of every backdrop (rows 40 to 156,
// columns 30 to 290) and the counters over its top rows and the water at
// the bottom left, so those parts of each scene are kept dark and calm:
// bright things (sun, moon, clouds, glow) sit outside them.

Picture backdrop_day() {
  Picture p;
  // A deep blue summer sky, paler only at the horizon behind the far shore.
  vertical_ramp(p, 0, 118, ramp::sky, 16);
  fill_ellipse(p, 262, 37, 9, 9, ramp::sun + 1);
  fill_ellipse(p, 261, 36, 7, 7, ramp::sun + 0);
  flat_cloud(p, 56, 41, 14);
  flat_cloud(p, 150, 40, 10);
  flat_cloud(p, 208, 42, 12);
  // The far shore across the harbour: hills in the haze, a few houses.
  Ridge far{112, 6, 0.021, 0.5, 4, 0.047, 2.0, 2, 0.13, 1.0};
  fill_ridge(p, far, 130, ramp::forest + 4, 4, 2);
  for (int x : {70, 118, 176, 230}) {
    int top = far.top(x) + 6;
    p.fill_rect(x, top, x + 7, top + 5, ramp::stone + 5);
    for (int j = 0; j < 4; ++j)
      p.fill_rect(x - 1 + j, top - 1 - j, x + 8 - j, top - 1 - j, ramp::brick + 5);
    p.set(x + 3, top + 2, ramp::flame + 3);
  }
  // The harbour basin behind the quay: deep water with slow ripples.
  vertical_ramp(p, 126, kGroundTop - 1, ramp::sea + 11, 5);
  ArtRng rng(13);
  for (int n = 0; n < 60; ++n) {
    int y = 128 + rng.below(kGroundTop - 130), x = rng.below(p.width), len = 4 + rng.below(8);
    for (int i = 0; i < len; ++i) p.set(x + i, y, ramp::sea + 10);
  }
  // A sailing boat moored in the basin, out of the menus' way on the left.
  p.fill_rect(38, 148, 58, 151, ramp::wood + 4);
  p.fill_rect(40, 152, 56, 152, ramp::wood + 6);
  p.fill_rect(47, 126, 47, 147, ramp::wood + 6);
  for (int j = 0; j < 18; ++j) p.fill_rect(48, 128 + j, 48 + j * 9 / 18, 128 + j, ramp::grey + 13);
  cottage(p, ramp::stone);
  lighthouse(p);
  quay(p, kGroundTop, kWaterTop - 1, 11);
  water(p, kWaterTop, ramp::sea + 1, 12, 17, ramp::grey + 15);
  return p;
}

Picture backdrop_sunset() {
  Picture p;
  // The sun has sunk to the horizon at the far left, behind the tent; the
  // sky over the pier is already deep violet.
  for (int y = 0; y <= 150; ++y)
    for (int x = 0; x < 320; ++x) p.set(x, y, dithered(ramp::sunset, 16, y * 5 * 16 / 150, x, y));
  // The glow around the sun, brightest at the sun itself.
  for (int y = 128; y <= 156; ++y)
    for (int x = 0; x < 70; ++x) {
      int dx = x - 6, dy = (y - 150) * 2;
      int d2 = dx * dx + dy * dy;
      if (d2 < 60 * 60) {
        int t16 = (16 * 15) - (d2 * 16 * 9) / (60 * 60);
        int c = dithered(ramp::sunset, 16, t16, x, y);
        if (c > p.at(x, y)) p.set(x, y, c);
      }
    }
  fill_ellipse(p, 8, 148, 14, 14, ramp::flame + 1);
  fill_ellipse(p, 8, 148, 11, 11, ramp::flame + 0);
  // Long thin clouds, lit from below on the side of the sun.
  ArtRng clouds(41);
  for (int n = 0; n < 9; ++n) {
    int y = n < 3 ? 28 : 38 + clouds.below(6), x = clouds.below(300), len = 20 + clouds.below(40);
    for (int i = 0; i < len; ++i) {
      p.set(x + i, y, ramp::sunset + 4);
      if (i > 2 && i < len - 3)
        p.set(x + i, y + 1, x + i < 120 ? ramp::sunset + 8 : ramp::sunset + 6);
    }
  }
  Ridge far{124, 8, 0.019, 1.0, 5, 0.051, 0.4, 2, 0.15, 2.5};
  fill_ridge(p, far, 156, ramp::dusk + 4, 4, 1);
  Ridge near{140, 5, 0.023, 0.7, 3, 0.061, 1.9, 1, 0.2, 0.0};
  fill_ridge(p, near, 156, ramp::forest + 5, 3, 1);
  for (int x = 30; x < 280; x += 37)
    pine(p, x, near.top(x) - 14, 16, ramp::forest + 7, ramp::forest + 6, ramp::wood + 7);
  // Castle tower at the right, battlements just below the launch point.
  int top = kLaunchY + 9;
  for (int y = top; y < kGroundTop; ++y)
    for (int x = 284; x <= 319; ++x) {
      int brick = ((y - top) / 5 + ((x + ((y - top) / 5 % 2) * 4) / 8)) % 5;
      bool mortar = (y - top) % 5 == 4 || (x + ((y - top) / 5 % 2) * 4) % 8 == 0;
      p.set(x, y, mortar ? ramp::dusk + 6 : ramp::stone + 3 + brick % 3);
    }
  for (int x = 284; x <= 319; x += 8) p.fill_rect(x, top - 6, x + 4, top - 1, ramp::stone + 3);
  p.fill_rect(296, 70, 300, 80, ramp::flame + 3);
  p.fill_rect(296, 110, 300, 120, ramp::flame + 3);
  // Tent at the left, dark against the sun: home.
  int ground = kGroundTop - 1;
  for (int j = 0; j < 30; ++j)
    for (int x = 0; x <= 2 + j; ++x)
      p.set(x, ground - 30 + j, (x / 4) % 2 ? ramp::grey + 12 : ramp::red + 3);
  p.fill_rect(0, ground - 12, 8, ground, ramp::wood + 7);
  p.fill_rect(1, ground - 44, 1, ground - 30, ramp::steel + 6);
  for (int j = 0; j < 6; ++j)
    p.fill_rect(2, ground - 44 + j, 2 + 10 - j * 2, ground - 44 + j, ramp::sun + 1);
  // Wooden pier on posts over the water.
  water(p, kGroundTop + 4, ramp::sea + 3, 12, 23, ramp::flame + 1);
  p.fill_rect(0, kGroundTop, 319, kGroundTop + 1, ramp::wood + 1);
  p.fill_rect(0, kGroundTop + 2, 319, kGroundTop + 4, ramp::wood + 3);
  for (int x = 0; x < 320; x += 12) p.set(x, kGroundTop + 1, ramp::wood + 5);
  for (int x = 6; x < 320; x += 40)
    p.fill_rect(x, kGroundTop + 5, x + 3, kWaterTop - 1, ramp::wood + 6);
  water(p, kWaterTop, ramp::sea + 2, 13, 29, ramp::flame + 0);
  // The glowing sky mirrored in the water: orange ripples, thinning out
  // towards the viewer and kept off the score at the bottom left.
  ArtRng glow(37);
  for (int n = 0; n < 260; ++n) {
    int y = kGroundTop + 6 + glow.below(200 - kGroundTop - 6);
    if (glow.below(200 - kGroundTop) < y - kGroundTop) continue;
    int len = 3 + glow.below(9), x = glow.below(p.width);
    if (y >= 186 && x < 112) continue;
    p.fill_rect(x, y, x + len, y, ramp::flame + 2 + glow.below(2));
  }
  // The sun's path on the water, fading out towards the viewer.
  ArtRng rng(5);
  for (int y = kGroundTop + 6; y < 186; y += 2)
    for (int n = 0; n < 2; ++n) {
      int w = 4 + rng.below(8) + (y - kGroundTop) / 3, x = 10 - w / 2 + rng.range(-4, 4);
      p.fill_rect(x, y, x + w, y, ramp::flame + 1 + rng.below(3));
    }
  return p;
}

// The launch tower of the snowy night: a stone watchtower with a timber
// gallery under the launch point, a hut for the quobs on top, icicles
// under the gallery, snow on every ledge and a lit window.
void watchtower(Picture& p) {
  const int gallery = kLaunchY + 9;  // a quob's feet rest here before it leaps
  ArtRng rng(19);
  // Stone body, widening a little towards its foot, lit by the moon on
  // the left; courses of blocks with dark mortar between them.
  for (int y = gallery + 4; y < kGroundTop; ++y) {
    int left = 290 - (y - gallery) / 20;
    int course = (y - gallery - 4) / 6, row = (y - gallery - 4) % 6;
    for (int x = left; x <= 319; ++x) {
      int col = (x - left + (course % 2) * 6) / 12;
      int shade = 2 + (int(((course * 7 + col * 13) * 2654435761u) >> 28) % 3);
      int c = ramp::steel + shade;
      if (x - left < 3) c = ramp::steel + 1;  // moonlit edge
      if (row == 5 || (x - left + (course % 2) * 6) % 12 == 0)
        c = ramp::steel + 6;  // mortar
      else if (row == 0)
        c = std::max(ramp::steel + 1, c - 1);  // lit top of each block
      p.set(x, y, c);
    }
  }
  // A plinth of bigger stones at the foot, with a timber door.
  for (int y = kGroundTop - 12; y < kGroundTop; ++y)
    for (int x = 284; x <= 319; ++x)
      p.set(x, y,
            (y - kGroundTop + 12) % 6 == 5 || (x + (y / 6) * 9) % 17 == 0 ? ramp::steel + 7
                                                                          : ramp::steel + 4);
  p.fill_rect(298, kGroundTop - 22, 309, kGroundTop - 1, ramp::wood + 6);
  for (int x = 300; x <= 308; x += 3)
    p.fill_rect(x, kGroundTop - 21, x, kGroundTop - 1, ramp::wood + 5);
  p.fill_rect(297, kGroundTop - 23, 310, kGroundTop - 23, ramp::steel + 7);
  p.fill_rect(299, kGroundTop - 13, 300, kGroundTop - 12, ramp::sun + 2);  // latch
  // Lit windows: an arched one half way up, a slit below it.
  auto window = [&](int x0, int y0, int w, int h) {
    p.fill_rect(x0 - 1, y0 - 1, x0 + w, y0 + h, ramp::steel + 7);
    p.fill_rect(x0, y0, x0 + w - 1, y0 + h - 1, ramp::flame + 2);
    p.fill_rect(x0, y0 + h / 2, x0 + w - 1, y0 + h - 1, ramp::flame + 3);
    p.fill_rect(x0 + w / 2, y0, x0 + w / 2, y0 + h - 1, ramp::wood + 7);  // mullion
    p.fill_rect(x0, y0 + h / 2, x0 + w - 1, y0 + h / 2, ramp::wood + 7);  // transom
    p.set(x0, y0, ramp::steel + 7);
    p.set(x0 + w - 1, y0, ramp::steel + 7);
    p.fill_rect(x0 - 2, y0 + h + 1, x0 + w + 1, y0 + h + 1, ramp::snow + 1);  // snow on the sill
  };
  window(300, 66, 8, 11);
  window(302, 104, 4, 8);
  // Timber gallery: a plank floor on beams, braced against the wall, with
  // a railing along its front edge and snow lying on it.
  p.fill_rect(278, gallery, 319, gallery + 3, ramp::wood + 3);
  p.fill_rect(278, gallery + 3, 319, gallery + 3, ramp::wood + 6);
  for (int x = 280; x <= 319; x += 6) p.set(x, gallery + 1, ramp::wood + 5);
  for (int b = 0; b < 3; ++b) {  // braces from the gallery's edge down to the wall
    int x0 = 280 + b * 2;
    line(p, x0, gallery + 4, 290, gallery + 14 - b, ramp::wood + 5 + (b == 1));
  }
  p.fill_rect(278, gallery - 7, 278, gallery - 1, ramp::wood + 4);
  p.fill_rect(278, gallery - 7, 296, gallery - 7, ramp::wood + 4);
  for (int x = 282; x <= 294; x += 4) p.fill_rect(x, gallery - 6, x, gallery - 1, ramp::wood + 5);
  p.fill_rect(277, gallery - 8, 296, gallery - 8, ramp::snow + 0);
  p.fill_rect(277, gallery - 1, 319, gallery - 1, ramp::snow + 1);
  // Icicles under the gallery's edge.
  for (int x = 279; x <= 318; x += 2 + rng.below(3)) {
    int len = 2 + rng.below(6);
    p.fill_rect(x, gallery + 4, x, gallery + 4 + len, ramp::snow + 2);
    p.set(x, gallery + 4 + len, ramp::steel + 0);
  }
  // The quobs' hut on the gallery, to the right of the launch point,
  // with a snowy roof and a lamp in its window.
  p.fill_rect(310, gallery - 16, 319, gallery - 2, ramp::wood + 4);
  for (int y = gallery - 16; y <= gallery - 2; y += 3) p.fill_rect(310, y, 319, y, ramp::wood + 6);
  p.fill_rect(313, gallery - 12, 317, gallery - 7, ramp::flame + 1);
  p.fill_rect(315, gallery - 12, 315, gallery - 7, ramp::wood + 7);
  for (int j = 0; j < 6; ++j)
    p.fill_rect(308 + j / 2, gallery - 17 - j, 319, gallery - 17 - j,
                j < 2 ? ramp::snow + 2 : ramp::snow + 0);
  // Frost on the moonlit edge of the wall, snow on the courses' ledges.
  for (int y = gallery + 6; y < kGroundTop - 12; y += 6 + rng.below(12)) {
    int left = 290 - (y - gallery) / 20;
    p.fill_rect(left - 1, y, left + 2 + rng.below(6), y, ramp::snow + 1);
  }
}

Picture backdrop_night() {
  Picture p;
  vertical_ramp(p, 0, 150, ramp::night, 8);
  stars(p, 116, 3);
  // A crescent moon high on the right, out of the menus' way.
  fill_ellipse(p, 262, 37, 9, 9, ramp::snow + 2);
  fill_ellipse(p, 261, 36, 8, 8, ramp::snow + 0);
  fill_ellipse(p, 267, 33, 7, 7, ramp::night + 1);  // the sky bites it
  // Hills in the dark, only their snowy crests catching a little moonlight,
  // so that text crossing them stays clear.
  Ridge far{118, 10, 0.025, 0.2, 6, 0.057, 1.1, 3, 0.17, 0.5};
  fill_dark_ridge(p, far, ramp::night + 4, 3, 10, 48, 2);
  Ridge near{136, 5, 0.02, 2.9, 3, 0.07, 0.8, 1, 0.21, 1.4};
  fill_dark_ridge(p, near, ramp::night + 1, 2, 8, 40, 3);
  for (int x = 40; x < 270; x += 23) {
    int h = 14 + (x % 3) * 3, tip = near.top(x) - 12 - (x % 3) * 3;
    pine(p, x, tip, h, ramp::forest + 7, ramp::forest + 6, ramp::wood + 7);
    for (int j = 2; j < h; j += 4)
      p.set(x - 1 - j / 5, tip + j, ramp::snow + 4);  // snow on the boughs
  }
  watchtower(p);
  // Log cabin with a lit window at the left: home.
  int ground = kGroundTop - 1;
  p.fill_rect(0, ground - 24, 28, ground, ramp::wood + 3);
  for (int y = ground - 24; y <= ground; y += 3) p.fill_rect(0, y, 28, y, ramp::wood + 5);
  for (int j = 0; j < 14; ++j)
    p.fill_rect(0, ground - 25 - j, 32 - j * 2, ground - 25 - j,
                j < 3 ? ramp::snow + 2 : ramp::snow);
  p.fill_rect(16, ground - 17, 24, ground - 10, ramp::flame + 0);
  p.fill_rect(20, ground - 17, 20, ground - 10, ramp::wood + 6);
  p.fill_rect(4, ground - 15, 11, ground, ramp::wood + 6);
  // The snow bank the catcher rides on, down to the icy water.
  for (int y = kGroundTop; y < kWaterTop; ++y)
    for (int x = 0; x < 320; ++x)
      p.set(x, y,
            dithered(ramp::snow, 8, (y - kGroundTop) * 16 * 6 / (kWaterTop - kGroundTop), x, y));
  p.fill_rect(0, kGroundTop, 319, kGroundTop, ramp::grey + 15);
  water(p, kWaterTop, ramp::sea + 4, 12, 31, ramp::steel + 1);
  for (int y = kWaterTop + 2; y < 200; y += 3) {  // the moon's path on the water
    int w = 4 + (y - kWaterTop) / 3;
    p.fill_rect(262 - w / 2, y, 262 + w / 2, y, ramp::steel + 0);
  }
  return p;
}

// Big letters scaled up from their art, filled with a vertical ramp and
// drawn over a black outline and a drop shadow.
void big_word(Picture& p, const Art& art, const std::string& word, int x, int y, int scale) {
  auto draw = [&](int dx, int dy, bool solid, int colour) {
    int cx = x;
    for (char ch : word) {
      const Picture& g = art.get("letter", static_cast<unsigned char>(ch));
      for (int j = 0; j < g.height * scale; ++j)
        for (int i = 0; i < g.width * scale; ++i)
          if (g.at(i / scale, j / scale)) {
            int c = solid ? colour : dithered(ramp::sun, 8, j * 16 * 7 / (g.height * scale), i, j);
            p.set(cx + i + dx, y + j + dy, c);
          }
      cx += (g.width + 2) * scale;
    }
  };
  draw(5, 6, true, ramp::night + 0);
  for (int oy = -2; oy <= 2; ++oy)
    for (int ox = -2; ox <= 2; ++ox) draw(ox, oy, true, ramp::steel + 7);
  draw(0, 0, false, 0);
}

int small_width(const std::string& text) { return int(text.size()) * 6 - 1; }

void small_text(Picture& p, const Art& art, const std::string& text, int x, int y, int first) {
  for (char ch : text) {
    const Picture& g = art.get("font", static_cast<unsigned char>(ch), 5, 7);
    for (int j = 0; j < 7; ++j)
      for (int i = 0; i < 5; ++i)
        if (g.at(i, j)) {
          p.set(x + i + 1, y + j + 1, ramp::steel + 7);
          p.set(x + i, y + j, first + j);
        }
    x += 6;
  }
}

}  // namespace

Picture draw_sheet(const Art& art) {
  Picture sheet;
  for (int l = 1; l <= 9; ++l) sheet.put(art.get("quob", l, 16, 16), 1, 17 * l - 16);
  for (int l = 1; l <= 4; ++l) sheet.put(art.get("catcher", l, 36, 6), 18, 7 * l - 6);
  for (int l = 1; l <= 8; ++l) sheet.put(art.get("drifter", l, 28, 10), 29 * l - 11, 29);
  return sheet;
}

Picture draw_title(const Art& art) {
  Picture p;
  vertical_ramp(p, 0, 199, ramp::night, 8);
  stars(p, 200, 21);
  const std::string name = "QUOBS";
  int scale = 4, word_w = 0;
  for (char ch : name) word_w += (art.get("letter", ch).width + 2) * scale;
  word_w -= 2 * scale;
  big_word(p, art, name, (320 - word_w) / 2, 34, scale);
  // A few quobs tumbling over the name and the catcher waiting below.
  const int spots[][3] = {{1, 40, 14},  {3, 120, 8},  {5, 200, 12},
                          {7, 270, 20}, {2, 70, 100}, {6, 250, 104}};
  for (auto& s : spots) p.put(art.get("quob", s[0], 16, 16), s[1], s[2]);
  p.put(art.get("catcher", 1, 36, 6), 142, 122);
  p.fill_rect(0, 128, 319, 128, ramp::steel + 5);
  std::string hint = "PRESS ANY KEY";
  small_text(p, art, hint, (320 - small_width(hint)) / 2, 160, ramp::ice);
  std::string line = "BOUNCE THE QUOBS HOME!";
  small_text(p, art, line, (320 - small_width(line)) / 2, 140, ramp::gold);
  return p;
}

Picture draw_backdrop(int n) {
  switch (n) {
    case 1:
      return backdrop_day();
    case 2:
      return backdrop_sunset();
    default:
      return backdrop_night();
  }
}

std::vector<std::pair<std::string, Picture>> all_pictures(const Art& art) {
  return {{std::string(data_files::sheet), draw_sheet(art)},
          {std::string(data_files::title), draw_title(art)},
          {std::string(data_files::backdrops[0]), draw_backdrop(1)},
          {std::string(data_files::backdrops[1]), draw_backdrop(2)},
          {std::string(data_files::backdrops[2]), draw_backdrop(3)}};
}

}  // namespace quobs::tools
