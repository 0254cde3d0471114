// The drawing and palette routines, each to be read beside
// BM_Baseline_TwoMemcpy (two copies of a whole frame) in the same run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/blitter.hpp"
#include "engine/palette.hpp"
#include "engine/pictures.hpp"
#include "hosts/headless/headless_host.hpp"

namespace quobs {
namespace {

// A w x h sprite with a transparent pixel in every fourth place.
std::vector<uint8_t> bench_sprite(int w, int h) {
  std::vector<uint8_t> img(4 + static_cast<size_t>(w * h));
  // The header stores the width in bits, low byte first: 16 pixels make 128, stored as 128 and 0.
  img[0] = static_cast<uint8_t>((w * 8) & 0xFF);
  img[1] = static_cast<uint8_t>((w * 8) >> 8);
  // Only one byte of the height is written and the next stays zero, so h must be below 256.
  img[2] = static_cast<uint8_t>(h);
  // The cast wraps at 256, itself a multiple of four, so wrapping adds no zeros beyond every
  // fourth pixel.
  for (int i = 0; i < w * h; ++i)
    img[4 + static_cast<size_t>(i)] = (i % 4 == 0) ? 0 : static_cast<uint8_t>(i);
  return img;
}

void BM_PutSprite(benchmark::State& state) {
  auto frame = std::make_unique<Frame>();
  auto img = bench_sprite(16, 16);
  int16_t x = -8;
  for (auto _ : state) {
    put_sprite(img, x, 100, *frame);
    // Sweeps x from -8 to 312, so the 16-pixel sprite hangs half off the left edge at one end and
    // half off the right at the other, and clipping is timed too.
    x = static_cast<int16_t>(x == 312 ? -8 : x + 1);
    // Forces the pixel writes to happen, since nothing here reads the frame back.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PutSprite);

void BM_PutSpriteRotated(benchmark::State& state) {
  auto frame = std::make_unique<Frame>();
  auto img = bench_sprite(16, 16);
  int16_t angle = 0;
  for (auto _ : state) {
    put_sprite_rotated(img, 160, 100, angle, *frame);
    // 7 shares no factor with 360, so all 360 angles come up before one repeats; 357 goes to 4.
    angle = static_cast<int16_t>((angle + 7) % 360);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PutSpriteRotated);

void BM_CopyFrame(benchmark::State& state) {
  auto a = std::make_unique<Frame>(), b = std::make_unique<Frame>();
  for (auto _ : state) {
    copy_frame(*a, *b);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * pc::kFrameBytes);
}
BENCHMARK(BM_CopyFrame);

// A 64-byte strip, as the playfield restores them.
void BM_CopySpan(benchmark::State& state) {
  auto a = std::make_unique<Frame>(), b = std::make_unique<Frame>();
  int32_t offset = 0;
  for (auto _ : state) {
    copy_span(*a, offset, *b, offset, 16);
    // Moves down one row a pass. The modulus is 64000 - 64, so the strip always ends inside the
    // frame; after 63680 the offset becomes 64.
    offset = (offset + 320) % 63936;
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopySpan);

void BM_FadeTowardOneStep(benchmark::State& state) {
  hosts::HeadlessHost host;
  pc::Pc machine(host, pc::Dos());
  machine.set_video_mode(pc::VideoMode::vga13);
  int16_t target = 0;
  for (auto _ : state) {
    fade_toward(machine, target, target, target, 1, 0);
    // Swaps between 0 and 63, so the palette keeps having a distance to move.
    target = static_cast<int16_t>(63 - target);
  }
}
BENCHMARK(BM_FadeTowardOneStep);

// From the cache: the file is read on the first call only.
void BM_ShowScaledPalette(benchmark::State& state) {
  hosts::HeadlessHost host;
  pc::Pc machine(host, pc::Dos());
  PaletteCache cache;
  // Matches the name asked for in the loop, so the hand-filled table serves as the cached palette.
  cache.name = "zavid";
  for (size_t i = 0; i < 256; ++i) {
    cache.table.red[i] = static_cast<int16_t>(i % 64);
    cache.table.green[i] = static_cast<int16_t>((i * 3) % 64);
    cache.table.blue[i] = static_cast<int16_t>(63 - i % 64);
  }
  int16_t m = 1;
  for (auto _ : state) {
    show_scaled_palette(machine, cache, "zavid", m, 50);
    // Runs 1 to 50 and back to 1, never 0.
    m = static_cast<int16_t>(m % 50 + 1);
  }
}
BENCHMARK(BM_ShowScaledPalette);

// A 320 x 200 picture of short runs and single pixels, like painted art.
std::vector<uint8_t> bench_pcx() {
  std::vector<uint8_t> data(128, 0x0A);
  int pixels = 0;
  for (int i = 0; pixels < 64000; ++i) {
    if (i % 3 == 0) {
      // Runs are 1 to 40 pixels, cut at the end so the total is exactly 64000. For i = 3 the bytes
      // are 196 and 3: four pixels of colour 3.
      int n = std::min(1 + i % 40, 64000 - pixels);
      data.push_back(static_cast<uint8_t>(192 + n));
      data.push_back(static_cast<uint8_t>(i));
      pixels += n;
    } else {
      // A byte of 192 or more would be read as a run count, so single pixels stay below it.
      data.push_back(static_cast<uint8_t>(i % 192));
      ++pixels;
    }
  }
  return data;
}

void BM_DecodePcx(benchmark::State& state) {
  auto frame = std::make_unique<Frame>();
  auto data = bench_pcx();
  for (auto _ : state) {
    decode_pcx(data, *frame);
    benchmark::ClobberMemory();
  }
  // Counts decoded pixels, not the smaller packed input.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * pc::kFrameBytes);
}
BENCHMARK(BM_DecodePcx);

}  // namespace
}  // namespace quobs
