/*
 * Draws dithered ramps and simple shapes as palette indices, written through Picture::set, which
 * drops points outside the picture, so shapes may overlap its edges.
 */
#include "tools/artwork/draw.hpp"

#include <cstdlib>

namespace quobs::tools {

double sine(double x) {
  constexpr double kPi = 3.14159265358979323846;
  // Reduce to [-pi, pi], then to [-pi/2, pi/2] by symmetry.
  double turns = x / (2 * kPi);
  long whole = static_cast<long>(turns >= 0 ? turns + 0.5 : turns - 0.5);
  x -= static_cast<double>(whole) * 2 * kPi;
  if (x > kPi / 2) x = kPi - x;
  if (x < -kPi / 2) x = -kPi - x;
  double x2 = x * x, term = x, sum = x;
  for (int n = 1; n <= 8; ++n) {
    // Each series term comes from the one before: n = 1 turns x into -x^3 / 6.
    term = -term * x2 / double((2 * n) * (2 * n + 1));
    sum += term;
  }
  return sum;
}

int bayer(int x, int y) {
  static const int kM[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return kM[y & 3][x & 3];
}

int dithered(int first, int count, int t16, int x, int y) {
  // With t16 = 24, thresholds below 8 give step 1 and the others step 2, an even mix of two
  // entries.
  int step = (t16 + bayer(x, y)) / 16;
  if (t16 < 0) step = 0;
  if (step > count - 1) step = count - 1;
  return first + step;
}

void vertical_ramp(Picture& p, int y0, int y1, int first, int count) {
  // At least 1, so a ramp of one row does not divide by zero.
  int span = y1 > y0 ? y1 - y0 : 1;
  for (int y = y0; y <= y1; ++y) {
    int t16 = (y - y0) * (count - 1) * 16 / span;
    for (int x = 0; x < p.width; ++x) p.set(x, y, dithered(first, count, t16, x, y));
  }
}

void fill_ellipse(Picture& p, int cx, int cy, int rx, int ry, int colour) {
  for (int y = -ry; y <= ry; ++y)
    for (int x = -rx; x <= rx; ++x)
      if (long(x) * x * ry * ry + long(y) * y * rx * rx <= long(rx) * rx * ry * ry)
        p.set(cx + x, cy + y, colour);
}

void line(Picture& p, int x0, int y0, int x1, int y1, int colour) {
  int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    p.set(x0, y0, colour);
    if (x0 == x1 && y0 == y1) break;
    // Both tests use this one value, so a single pass can step in x and y together, giving a
    // diagonal move.
    int e2 = 2 * err;
    if (e2 >= dy) err += dy, x0 += sx;
    if (e2 <= dx) err += dx, y0 += sy;
  }
}

}  // namespace quobs::tools
