#include "engine/palette.hpp"

#include <array>
#include <cstdlib>
#include <vector>

#include "engine/frame.hpp"
#include "engine/numbers.hpp"
#include "pc/dos.hpp"

namespace quobs {

namespace {

constexpr uint16_t kPixelMask = pc::port::dac_pixel_mask;
constexpr uint16_t kWriteIndex = pc::port::dac_write_index;
constexpr uint16_t kData = pc::port::dac_data;
constexpr size_t kPaletteBytes = 768;

uint8_t byte_of(int v) { return static_cast<uint8_t>(v & 0xFF); }

// The palette file's bytes, or an empty vector when it holds fewer than
// 768 (such a file changes nothing). A longer file is used for its first
// 768 bytes. A missing file raises 53 like every missing data file.
std::vector<uint8_t> palette_bytes(pc::Pc& pc, std::string_view name) {
  std::vector<uint8_t> bytes = pc.dos().read_file(palette_file_name(name));
  if (bytes.size() < kPaletteBytes) return {};
  bytes.resize(kPaletteBytes);
  return bytes;
}

// Waits for the end of a retrace: first for one to begin, then for it to
// end (unlike wait_retrace, which returns at the start of one).
void wait_retrace_end(pc::Pc& pc) {
  pc.wait_retrace_bit(true);
  pc.wait_retrace_bit(false);
}

int16_t step_toward(int16_t value, int16_t target) {
  if (value < target) return static_cast<int16_t>(value + 1);
  if (value > target) return static_cast<int16_t>(value - 1);
  return value;
}

// The vertical offset of the wipe's circles, squeezed for the mode's tall
// pixels.
int scale_vertical(int v) { return (213 * v + 128) / 256; }

void draw_wipe_circle(Frame& screen, int cx, int cy, int radius) {
  int i = radius, j = 0, d = 1 - radius;
  for (;;) {
    const int si = scale_vertical(i), sj = scale_vertical(j);
    for (Point p : {Point{cx + i, cy + sj}, Point{cx - i, cy + sj}, Point{cx + i, cy - sj},
                    Point{cx - i, cy - sj}, Point{cx + j, cy + si}, Point{cx - j, cy + si},
                    Point{cx + j, cy - si}, Point{cx - j, cy - si}})
      plot_clipped(screen, p, 0);
    if (j >= i) break;
    if (d >= 0) {
      d -= 2 * i - 2;
      --i;
    }
    d += 2 * j + 3;
    ++j;
  }
}

}  // namespace

std::string palette_file_name(std::string_view name) {
  std::string file(name);
  if (file.find('.') == std::string::npos) file += ".RGB";
  return file;
}

void set_all_colours(pc::Pc& pc, int16_t red, int16_t green, int16_t blue) {
  pc.outb(kWriteIndex, 0);
  for (int i = 0; i < 256; ++i) {
    pc.outb(kData, byte_of(red));
    pc.outb(kData, byte_of(green));
    pc.outb(kData, byte_of(blue));
  }
}

void load_palette(pc::Pc& pc, std::string_view name) {
  const std::vector<uint8_t> bytes = palette_bytes(pc, name);
  if (bytes.empty()) return;
  for (int i = 0; i < 256; ++i) {
    pc.outb(kWriteIndex, byte_of(i));
    for (int c = 0; c < 3; ++c) pc.outb(kData, bytes[static_cast<size_t>(3 * i + c)]);
  }
}

void read_palette_file(pc::Pc& pc, std::string_view name, PaletteTable& table) {
  const std::vector<uint8_t> bytes = palette_bytes(pc, name);
  if (bytes.empty()) return;
  for (size_t i = 0; i < 256; ++i) {
    table.red[i] = bytes[3 * i];
    table.green[i] = bytes[3 * i + 1];
    table.blue[i] = bytes[3 * i + 2];
  }
}

FadePacing fade_pacing(int16_t speed, int16_t steps) {
  FadePacing p;
  int s = speed;
  if (s > 33) s += 32;  // speeds above 33 are taken 32 higher; 33 and below as given
  s = std::abs(s);
  if (s > 64) {
    if (steps == 0) pc::raise_error(pc::err::division_by_zero, "fade: zero steps");
    p.extra_waits = round_to_int16(static_cast<float>(s) / static_cast<float>(steps) - 1.0f);
  }
  if (s == 0) return p;
  p.paced = true;
  p.wait_every = floor_to_int16(static_cast<float>(steps) / static_cast<float>(s));
  if (p.wait_every == 0) p.wait_every = 1;
  return p;
}

void fade_toward(pc::Pc& pc, int16_t red, int16_t green, int16_t blue, int16_t steps,
                 int16_t speed) {
  const FadePacing pacing = fade_pacing(speed, steps);
  const int16_t target[3] = {red, green, blue};
  std::array<uint8_t, 768> colours;
  for (int step = 1; step <= steps; ++step) {
    // The live palette is read back, so a fade starts from whatever is on
    // screen; every entry moves and the whole DAC is written back at once.
    colours = pc.dac;
    for (size_t i = 0; i < colours.size(); i += 3) {
      for (size_t c = 0; c < 3; ++c)
        colours[i + c] = byte_of(step_toward(colours[i + c], target[c]));
    }
    pc.replace_dac(colours);
    if (pacing.paced) {
      if (step % pacing.wait_every == 0) wait_retrace_end(pc);
      for (int w = 0; w < pacing.extra_waits; ++w) wait_retrace_end(pc);
    }
  }
}

void show_scaled_palette(pc::Pc& pc, PaletteCache& cache, std::string_view name, int16_t numerator,
                         int16_t denominator) {
  if (name != cache.name) {
    // ".RGB" goes on unconditionally here, also after a name with a dot.
    read_palette_file(pc, std::string(name) + ".RGB", cache.table);
  }
  if (denominator == 0) pc::raise_error(pc::err::division_by_zero, "scaled palette: zero");
  const float denom = static_cast<float>(denominator);
  for (size_t i = 0; i < 256; ++i) {
    pc.outb(kPixelMask, 0xFF);
    pc.outb(kWriteIndex, byte_of(static_cast<int>(i)));
    for (int16_t component : {cache.table.red[i], cache.table.green[i], cache.table.blue[i]}) {
      const int16_t product = to_int16(static_cast<int32_t>(numerator) * component);
      pc.outb(kData, byte_of(round_to_int16(static_cast<float>(product) / denom)));
    }
  }
  cache.name = std::string(name);
}

void closing_wipe(pc::Pc& pc, int16_t x, int16_t y, int16_t radius) {
  const int16_t every = round_to_int16(static_cast<float>(radius) / 20.0f);
  for (int r = radius; r >= 1; --r) {
    draw_wipe_circle(pc.vram, x, y, r);
    draw_wipe_circle(pc.vram, x + 1, y, r);
    // Radii below 11 give no fade interval at all.
    if (every == 0) pc::raise_error(pc::err::division_by_zero, "closing wipe: radius too small");
    if (r % every == 0) fade_toward(pc, 0, 0, 0, 2, 32);
  }
}

}  // namespace quobs
