#include "engine/blitter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "pc/dos.hpp"

namespace quobs {

namespace {

constexpr int kMaxSpriteSide = 255;  // the put loops count rows and columns in 8 bits

struct SpriteSize {
  int w = 0, h = 0;
};

// Width and height from a sprite header, or 0 x 0 when the image cannot be
// drawn safely: a side above 255 or fewer pixel bytes than the header says.
[[gnu::always_inline]] inline SpriteSize sprite_size(SpriteImage image) {
  if (image.size() < 4) return {};
  int w = (image[0] | (image[1] << 8)) / 8;
  int h = image[2] | (image[3] << 8);
  if (w > kMaxSpriteSide || h > kMaxSpriteSide) return {};
  if (image.size() < 4 + static_cast<size_t>(w) * static_cast<size_t>(h)) return {};
  return {w, h};
}

struct TrigTables {
  std::array<int16_t, 360> sine{}, cosine{};
};

const TrigTables& trig_tables() {
  static const TrigTables tables = [] {
    TrigTables t;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 360; ++i) {
      double rad = i * pi / 180.0;
      // 128 * sin of a whole degree never lands on a half, so the rounding
      // direction of ties does not matter here.
      t.sine[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(128.0 * std::sin(rad)));
      t.cosine[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(128.0 * std::cos(rad)));
    }
    return t;
  }();
  return tables;
}

// Angles are kept in 0..359 by the callers; one outside is brought into
// range instead of reading past the table.
size_t angle_index(int16_t angle) {
  int a = angle % 360;
  if (a < 0) a += 360;
  return static_cast<size_t>(a);
}

// The transparent put of one row: a source byte of 0 keeps the
// destination byte, any other is stored. Sixteen (or eight) pixels go at a
// time as a masked blend; the last block of a row overlaps the one before
// it, which is harmless because both blend the same source into the same
// destination bytes. The last block is read before anything is stored, so
// that its load never waits on the store to the bytes it shares.
using Pixels16 = uint8_t __attribute__((vector_size(16)));
using Pixels8 = uint8_t __attribute__((vector_size(8)));

template <typename Pixels>
Pixels blended(const uint8_t* src, const uint8_t* dst) {
  Pixels s, d;
  std::memcpy(&s, src, sizeof s);
  std::memcpy(&d, dst, sizeof d);
  return (d & reinterpret_cast<Pixels>(s == 0)) | s;
}

template <typename Pixels>
[[gnu::always_inline]] inline void blend_row(const uint8_t* src, uint8_t* dst, int n) {
  constexpr int kBlock = sizeof(Pixels);
  const Pixels last = blended<Pixels>(src + n - kBlock, dst + n - kBlock);
  for (int c = 0; c + kBlock < n; c += kBlock) {
    const Pixels block = blended<Pixels>(src + c, dst + c);
    std::memcpy(dst + c, &block, sizeof block);
  }
  std::memcpy(dst + n - kBlock, &last, sizeof last);
}

[[gnu::always_inline]] inline void put_row(const uint8_t* src, uint8_t* dst, int n) {
  if (n >= 16) {
    blend_row<Pixels16>(src, dst, n);
  } else if (n >= 8) {
    blend_row<Pixels8>(src, dst, n);
  } else {
    for (int c = 0; c < n; ++c)
      if (src[c] != 0) dst[c] = src[c];
  }
}

// Offsets of the frame's rows, and of rows above and below a sprite's
// centre, so that the rotated put finds a pixel's place without a
// multiplication.
constexpr std::array<int32_t, kScreenHeight> kRowOffsets = [] {
  std::array<int32_t, kScreenHeight> rows{};
  for (int y = 0; y < kScreenHeight; ++y) rows[static_cast<size_t>(y)] = y * kScreenWidth;
  return rows;
}();
constexpr int kMaxReach = 2 * kMaxSpriteSide;  // the furthest a turned pixel can land
constexpr std::array<int32_t, 2 * kMaxReach + 1> kRowSteps = [] {
  std::array<int32_t, 2 * kMaxReach + 1> rows{};
  for (int i = 0; i <= 2 * kMaxReach; ++i)
    rows[static_cast<size_t>(i)] = (i - kMaxReach) * kScreenWidth;
  return rows;
}();

}  // namespace

void put_sprite(SpriteImage image, int16_t x, int16_t y, Frame& dest) {
  const auto [w, h] = sprite_size(image);
  if (w == 0 || h == 0) return;
  if (y > 199 || y + h <= 0 || x > 319 || x + w <= 0) return;

  // Columns: the right-edge test comes first.
  int first_col = 0, cols = w, screen_x = x;
  if (x > kScreenWidth - w) {
    cols = kScreenWidth - x;
  } else if (x < 0) {
    first_col = -x;
    cols = w + x;
    screen_x = 0;
  }
  int first_row = 0, rows = h, screen_y = y;
  if (y < 0) {
    first_row = -y;
    rows = h + y;
    screen_y = 0;
  } else if (y > kScreenHeight - h) {
    rows = kScreenHeight - y;
  }
  // An image taller than the frame that starts above it would otherwise
  // run on past the bottom row, out of the frame.
  rows = std::min(rows, kScreenHeight - screen_y);

  // One start offset for each side, then only strides.
  const uint8_t* src = image.data() + 4 + first_row * w + first_col;
  uint8_t* dst = dest.data() + screen_y * kScreenWidth + screen_x;
  for (int r = 0; r < rows; ++r, src += w, dst += kScreenWidth) put_row(src, dst, cols);
}

void put_sprite_rotated(SpriteImage image, int16_t x, int16_t y, int16_t angle, Frame& dest) {
  const auto [w, h] = sprite_size(image);
  if (w == 0 || h == 0) return;
  const size_t a = angle_index(angle);
  const int sn = trig_tables().sine[a];
  const int cs = trig_tables().cosine[a];
  const int half_w = w / 2, half_h = h / 2;
  // A turned pixel lands at most |dx| + |dy| pixels from the centre in
  // either direction, so when that reach stays on the frame (with room for
  // the doubled pixel) no pixel needs its own test.
  const int reach = std::max(half_w, w - 1 - half_w) + std::max(half_h, h - 1 - half_h);
  const bool whole = x - reach >= 0 && x + reach <= 318 && y - reach >= 0 && y + reach <= 199;
  uint8_t* const centre = dest.data() + kRowOffsets[static_cast<size_t>(whole ? y : 0)] + x;

  const uint8_t* src = image.data() + 4;
  for (int r = 0; r < h; ++r) {
    const int dy = r - half_h;
    // The row's contribution, then one step per column.
    int tx = -half_w * cs - dy * sn;
    int ty = -half_w * sn + dy * cs;
    for (int k = 0; k < w; ++k, tx += cs, ty += sn) {
      const uint8_t p = *src++;
      if (p == 0) continue;
      // >> on a negative int is an arithmetic shift (floor division by 128).
      const int ox = tx >> 7, oy = ty >> 7;
      uint8_t* d;
      if (whole) {
        d = centre + kRowSteps[static_cast<size_t>(oy + kMaxReach)] + ox;
      } else {
        const int px = x + ox, py = y + oy;
        // The pixel is written as a pair; a pair that would cross the right
        // edge is dropped whole, so column 319 is never a pair's first pixel.
        if (!on_frame(Point{px, py}) || !on_frame(Point{px + 1, py})) continue;
        d = dest.data() + kRowOffsets[static_cast<size_t>(py)] + px;
      }
      d[0] = p;
      d[1] = p;
    }
  }
}

const SpriteTurns::Turn& SpriteTurns::turn(SpriteImage image, size_t angle) {
  if (turns_.empty() || !std::equal(image.begin(), image.end(), image_.begin(), image_.end())) {
    image_.assign(image.begin(), image.end());
    turns_.assign(360, Turn{});
  }
  Turn& t = turns_[angle];
  if (t.made) return t;
  t.made = true;
  const auto [w, h] = sprite_size(image);
  const int sn = trig_tables().sine[angle];
  const int cs = trig_tables().cosine[angle];
  const int half_w = w / 2, half_h = h / 2;
  // Where each opaque pixel lands, in the put's order, then the box around
  // them all (a pair reaches one column right of where it lands).
  struct Landing {
    int x, y;
    uint8_t p;
  };
  std::vector<Landing> landings;
  int min_x = 0, max_x = -1, min_y = 0, max_y = -1;
  const uint8_t* src = image.data() + 4;
  for (int r = 0; r < h; ++r) {
    for (int k = 0; k < w; ++k) {
      const uint8_t p = *src++;
      if (p == 0) continue;
      const int dx = k - half_w, dy = r - half_h;
      const Landing l{(dx * cs - dy * sn) >> 7, (dx * sn + dy * cs) >> 7, p};
      if (landings.empty()) {
        min_x = max_x = l.x;
        min_y = max_y = l.y;
      }
      min_x = std::min(min_x, l.x);
      max_x = std::max(max_x, l.x);
      min_y = std::min(min_y, l.y);
      max_y = std::max(max_y, l.y);
      landings.push_back(l);
    }
  }
  if (landings.empty()) return t;  // a wholly transparent image: an empty box
  t.left = static_cast<int16_t>(min_x);
  t.top = static_cast<int16_t>(min_y);
  t.width = static_cast<int16_t>(max_x - min_x + 2);
  t.height = static_cast<int16_t>(max_y - min_y + 1);
  t.pixels.assign(static_cast<size_t>(t.width) * static_cast<size_t>(t.height), 0);
  for (const Landing& l : landings) {
    uint8_t* d = t.pixels.data() + (l.y - min_y) * t.width + (l.x - min_x);
    d[0] = l.p;
    d[1] = l.p;
  }
  t.spans.resize(static_cast<size_t>(t.height));
  for (int r = 0; r < t.height; ++r) {
    const uint8_t* row = t.pixels.data() + r * t.width;
    int first = 0, end = t.width;
    while (first < end && row[first] == 0) ++first;
    while (end > first && row[end - 1] == 0) --end;
    t.spans[static_cast<size_t>(r)] = {static_cast<int16_t>(first),
                                       static_cast<int16_t>(end - first)};
  }
  return t;
}

void SpriteTurns::put(SpriteImage image, int16_t x, int16_t y, int16_t angle, Frame& dest) {
  const auto [w, h] = sprite_size(image);
  if (w == 0 || h == 0) return;
  const Turn& t = turn(image, angle_index(angle));
  if (t.width == 0) return;
  const int left = x + t.left, top = y + t.top;
  if (left < 0 || left + t.width > kScreenWidth) {
    put_sprite_rotated(image, x, y, angle, dest);
    return;
  }
  const int first = std::max(0, -top);
  const int last = std::min<int>(t.height, kScreenHeight - top);
  const uint8_t* src = t.pixels.data() + first * t.width;
  uint8_t* dst = dest.data() + (top + first) * kScreenWidth + left;
  for (int r = first; r < last; ++r, src += t.width, dst += kScreenWidth) {
    const Span span = t.spans[static_cast<size_t>(r)];
    if (span.count <= 16 && t.width >= 16) {
      // One block, moved left where the span ends near the box's right
      // side; its other bytes are 0 in the box and keep the frame's.
      const int at = std::min<int>(span.first, t.width - 16);
      const Pixels16 block = blended<Pixels16>(src + at, dst + at);
      std::memcpy(dst + at, &block, sizeof block);
    } else {
      put_row(src + span.first, dst + span.first, span.count);
    }
  }
}

void copy_frame(const Frame& src, Frame& dest) {
  if (&src == &dest) return;
  std::memcpy(dest.data(), src.data(), pc::kFrameBytes);
}

void copy_span(const Frame& src, int32_t src_offset, Frame& dest, int32_t dest_offset,
               int16_t count) {
  // The callers keep spans inside the frames; one that would run past the
  // end of either frame is cut there instead of writing beyond it.
  if (count <= 0) return;
  if (src_offset < 0 || src_offset >= pc::kFrameBytes) return;
  if (dest_offset < 0 || dest_offset >= pc::kFrameBytes) return;
  int32_t bytes = 4 * static_cast<int32_t>(count);
  bytes = std::min(bytes, pc::kFrameBytes - src_offset);
  bytes = std::min(bytes, pc::kFrameBytes - dest_offset);
  std::memmove(dest.data() + dest_offset, src.data() + src_offset, static_cast<size_t>(bytes));
}

void wait_retrace(pc::Pc& pc, int16_t count) {
  for (int i = 0; i < count; ++i) {
    pc.wait_retrace_bit(false);
    pc.wait_retrace_bit(true);
  }
}

int16_t sine_lookup(int16_t angle) { return trig_tables().sine[angle_index(angle)]; }

int16_t cosine_lookup(int16_t angle) { return trig_tables().cosine[angle_index(angle)]; }

void grab_sprite(const Frame& screen, int16_t x1, int16_t y1, int16_t x2, int16_t y2,
                 std::span<uint8_t> slot) {
  const int w = x2 - x1 + 1, h = y2 - y1 + 1;
  // A rectangle off the screen or larger than the slot would read or write
  // outside the buffers: refuse it as an illegal call.
  if (x1 < 0 || y1 < 0 || x2 >= kScreenWidth || y2 >= kScreenHeight || w < 1 || h < 1 ||
      slot.size() < 4 + static_cast<size_t>(w) * static_cast<size_t>(h)) {
    pc::raise_error(pc::err::illegal_function_call, "grab_sprite: rectangle outside the screen");
  }
  const int bits = w * 8;
  slot[0] = static_cast<uint8_t>(bits & 0xFF);
  slot[1] = static_cast<uint8_t>(bits >> 8);
  slot[2] = static_cast<uint8_t>(h & 0xFF);
  slot[3] = static_cast<uint8_t>(h >> 8);
  uint8_t* out = slot.data() + 4;
  const uint8_t* row = screen.data() + y1 * kScreenWidth + x1;
  for (int r = 0; r < h; ++r, row += kScreenWidth, out += w)
    std::memcpy(out, row, static_cast<size_t>(w));
}

}  // namespace quobs
