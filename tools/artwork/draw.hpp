// Drawing helpers for the generated scenes: a fixed-seed random source,
// a sine made of plain arithmetic, and dithered ramps.
#pragma once

#include <cstdint>

#include "tools/artwork/picture.hpp"

namespace quobs::tools {

// xorshift32: the same numbers on every machine.
class ArtRng {
 public:
  explicit ArtRng(uint32_t seed) : s_(seed ? seed : 1) {}
  uint32_t next() {
    s_ ^= s_ << 13;
    s_ ^= s_ >> 17;
    s_ ^= s_ << 5;
    return s_;
  }
  int below(int n) { return static_cast<int>(next() % uint32_t(n)); }  // 0..n-1
  int range(int lo, int hi) { return lo + below(hi - lo + 1); }        // lo..hi

 private:
  uint32_t s_;
};

// sin(x) from a polynomial of basic operations only, so the pictures do not
// depend on the maths library of the machine that builds them.
double sine(double x);

// Threshold 0..15 of the 4 x 4 ordered-dither matrix at (x, y).
int bayer(int x, int y);
// The ramp entry for position `t16` (sixteenths of a step, 0 = `first`)
// dithered at (x, y), kept within first .. first + count - 1.
int dithered(int first, int count, int t16, int x, int y);
// A vertical ramp from `first` at row y0 to first + count - 1 at row y1.
void vertical_ramp(Picture& p, int y0, int y1, int first, int count);

// Filled ellipse with centre (cx, cy) and radii rx, ry.
void fill_ellipse(Picture& p, int cx, int cy, int rx, int ry, int colour);
// Straight line, both ends included.
void line(Picture& p, int x0, int y0, int x1, int y1, int colour);

}  // namespace quobs::tools
