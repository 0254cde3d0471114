// The window host's hot paths and its clocks: colour conversion of a whole
// frame against SDL's own 8-to-32-bit blit, how closely the retrace clock
// keeps its 70.086 Hz, and how exactly tone lengths come out in samples.
#ifdef QUOBS_HAVE_SDL

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "hosts/common/clock.hpp"
#include "hosts/common/tone_synth.hpp"
#include "hosts/common/view.hpp"
#include "hosts/window/frame_upload.hpp"
#include "pc/pc.hpp"
#include "recording/median.hpp"

namespace {

using namespace quobs::pc;
using namespace quobs::hosts;

Frame test_frame() {
  Frame f;
  for (int i = 0; i < kFrameBytes; ++i) f[i] = static_cast<uint8_t>((i * 7 + i / 320) & 0xFF);
  return f;
}

void BM_Sdl_ColourTableConvert(benchmark::State& state) {
  Frame frame = test_frame();
  ColourTable table = build_colour_table(default_vga_palette(), 0xFF);
  std::vector<uint32_t> out(kFrameBytes);
  for (auto _ : state) {
    convert_frame(frame, table, out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}
BENCHMARK(BM_Sdl_ColourTableConvert);

// The same conversion done by SDL: an 8-bit surface with the palette
// blitted into a 32-bit one.
struct SdlBlit {
  SDL_Surface* src = nullptr;
  SDL_Surface* dst = nullptr;

  explicit SdlBlit(Frame& frame) {
    src = SDL_CreateRGBSurfaceWithFormatFrom(frame.data(), kScreenWidth, kScreenHeight, 8,
                                             kScreenWidth, SDL_PIXELFORMAT_INDEX8);
    dst = SDL_CreateRGBSurfaceWithFormat(0, kScreenWidth, kScreenHeight, 32,
                                         SDL_PIXELFORMAT_ARGB8888);
    if (!ok()) return;
    std::array<uint8_t, 768> dac = default_vga_palette();
    SDL_Color colours[256];
    for (int i = 0; i < 256; ++i)
      colours[i] = SDL_Color{quobs::pc::widen_dac(dac[i * 3]), quobs::pc::widen_dac(dac[i * 3 + 1]),
                             quobs::pc::widen_dac(dac[i * 3 + 2]), 255};
    SDL_SetPaletteColors(src->format->palette, colours, 0, 256);
  }
  ~SdlBlit() {
    if (src) SDL_FreeSurface(src);
    if (dst) SDL_FreeSurface(dst);
  }
  bool ok() const { return src && dst; }
  void run() {
    SDL_Rect s{0, 0, kScreenWidth, kScreenHeight}, d = s;
    SDL_LowerBlit(src, &s, dst, &d);
  }
};

void BM_Sdl_LowerBlit8To32(benchmark::State& state) {
  Frame frame = test_frame();
  SdlBlit blit(frame);
  if (!blit.ok()) {
    state.SkipWithError("cannot make SDL surfaces");
    return;
  }
  for (auto _ : state) {
    blit.run();
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFrameBytes);
}
BENCHMARK(BM_Sdl_LowerBlit8To32);

// The two conversions timed in turn, in blocks of five frames each, so a
// busy neighbour on the machine slows both sides of a ratio alike: `ratio`
// is the median of (own conversion / SDL's blit) over the blocks, `p10` and
// `p90` its spread.
void BM_Sdl_ConvertVsLowerBlit(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  constexpr int kBlock = 5;
  Frame frame = test_frame();
  SdlBlit blit(frame);
  if (!blit.ok()) {
    state.SkipWithError("cannot make SDL surfaces");
    return;
  }
  ColourTable table = build_colour_table(default_vga_palette(), 0xFF);
  std::vector<uint32_t> out(kFrameBytes);
  std::vector<double> ratios;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kBlock; ++i) {
      convert_frame(frame, table, out.data());
      benchmark::ClobberMemory();
    }
    auto t1 = Clock::now();
    for (int i = 0; i < kBlock; ++i) {
      blit.run();
      benchmark::ClobberMemory();
    }
    auto t2 = Clock::now();
    std::chrono::duration<double> own = t1 - t0, sdl = t2 - t1;
    state.SetIterationTime(own.count() / kBlock);
    ratios.push_back(own / sdl);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["ratio"] = quobs::recording::median(ratios);
  state.counters["p10"] = ratios[ratios.size() / 10];
  state.counters["p90"] = ratios[ratios.size() * 9 / 10];
}
BENCHMARK(BM_Sdl_ConvertVsLowerBlit)->UseManualTime();

// What a present costs before the renderer draws: the frame converted
// straight into a locked 320 x 200 streaming texture of SDL's software
// renderer, as the host does it, as a share of one 70 Hz frame.
void BM_Sdl_ConvertAndUpload(benchmark::State& state) {
  Frame frame = test_frame();
  ColourTable table = build_colour_table(default_vga_palette(), 0xFF);
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 640, 480, 32, SDL_PIXELFORMAT_ARGB8888);
  SDL_Renderer* renderer = target ? SDL_CreateSoftwareRenderer(target) : nullptr;
  SDL_Texture* texture =
      renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                   kScreenWidth, kScreenHeight)
               : nullptr;
  if (!texture) {
    state.SkipWithError("cannot make an SDL software renderer");
  } else {
    auto t0 = std::chrono::steady_clock::now();
    for (auto _ : state) {
      if (!upload_frame(texture, frame, table)) {
        state.SkipWithError("cannot lock the texture");
        break;
      }
      benchmark::ClobberMemory();
    }
    double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (state.iterations() > 0)
      state.counters["share_of_frame_percent"] =
          spent / static_cast<double>(state.iterations()) / kRetracePeriod * 100.0;
  }
  if (texture) SDL_DestroyTexture(texture);
  if (renderer) SDL_DestroyRenderer(renderer);
  if (target) SDL_FreeSurface(target);
}
BENCHMARK(BM_Sdl_ConvertAndUpload);

// Ten seconds of retraces on the host's clock (QUOBS_BENCH_CLOCK_SECONDS,
// or its older name ZAVID_BENCH_CLOCK_SECONDS, for another length): the mean period against the
// exact one, how late a wait returns (median, 99th percentile, worst), the drift (the median
// lateness of the last second less that of the first), and the spin margin
// the clock ended with.
void retrace_clock(benchmark::State& state) {
  double run_seconds = 10.0;
  const char* env = std::getenv("QUOBS_BENCH_CLOCK_SECONDS");
  if (!env) env = std::getenv("ZAVID_BENCH_CLOCK_SECONDS");
  if (env) run_seconds = std::atof(env);
  const int retraces = std::max(static_cast<int>(run_seconds * kRetraceHz), 2 * 71);
  const int per_second = static_cast<int>(kRetraceHz);
  std::vector<double> late;
  double mean_period = 0, drift = 0, margin = 0, spun = 0;
  lower_timer_slack();
  for (auto _ : state) {
    DeadlineSleeper sleeper;
    const double start = monotonic_seconds();
    late.clear();
    double first = 0, last = 0;
    for (int k = 1; k <= retraces; ++k) {
      double due = k * kRetracePeriod;
      sleeper.until(start + due);
      double t = monotonic_seconds() - start;
      late.push_back(t - due);
      if (k == 1) first = t;
      last = t;
    }
    mean_period = (last - first) / (retraces - 1);
    auto second_median = [](std::vector<double> one) {
      return quobs::recording::median(std::move(one));
    };
    drift = second_median({late.end() - per_second, late.end()}) -
            second_median({late.begin(), late.begin() + per_second});
    margin = sleeper.margin().seconds();
    spun = sleeper.spun_seconds() / retraces;
  }
  std::sort(late.begin(), late.end());
  state.counters["period_us"] = mean_period * 1e6;
  state.counters["exact_period_us"] = kRetracePeriod * 1e6;
  state.counters["late_p50_us"] = late[late.size() / 2] * 1e6;
  state.counters["late_p99_us"] = late[late.size() * 99 / 100] * 1e6;
  state.counters["late_max_us"] = late.back() * 1e6;
  state.counters["drift_us"] = drift * 1e6;
  state.counters["margin_us"] = margin * 1e6;
  state.counters["spin_per_retrace_us"] = spun * 1e6;
}

void BM_Sdl_RetraceClock(benchmark::State& state) { retrace_clock(state); }
BENCHMARK(BM_Sdl_RetraceClock)->Iterations(1)->Unit(benchmark::kMillisecond);

// The same at the raised thread priority the window host asks for;
// `priority_raised` tells whether the system granted it.
void BM_Sdl_RetraceClock_HighPriority(benchmark::State& state) {
  bool raised = SDL_SetThreadPriority(SDL_THREAD_PRIORITY_HIGH) == 0;
  retrace_clock(state);
  state.counters["priority_raised"] = raised ? 1 : 0;
  if (raised) SDL_SetThreadPriority(SDL_THREAD_PRIORITY_NORMAL);
}
BENCHMARK(BM_Sdl_RetraceClock_HighPriority)->Iterations(1)->Unit(benchmark::kMillisecond);

// A thousand tones of awkward lengths: the worst single-tone rounding and
// the total against the exact sum, in samples.
void BM_Sdl_ToneLengths(benchmark::State& state) {
  double worst_tone = 0, total_error = 0;
  for (auto _ : state) {
    ToneLengths lengths;
    double exact = 0;
    int64_t total = 0;
    worst_tone = 0;
    for (int i = 0; i < 1000; ++i) {
      float ticks = 0.25f + static_cast<float>((i * 37) % 100) * 0.0473f;
      double want = static_cast<double>(ticks) / kTimerHz * kAudioRate;
      int64_t n = lengths.next(ticks);
      exact += want;
      total += n;
      worst_tone = std::max(worst_tone, std::abs(static_cast<double>(n) - want));
    }
    total_error = static_cast<double>(total) - exact;
    benchmark::DoNotOptimize(total);
  }
  state.counters["worst_tone_samples"] = worst_tone;
  state.counters["total_error_samples"] = total_error;
}
BENCHMARK(BM_Sdl_ToneLengths);

}  // namespace

#endif  // QUOBS_HAVE_SDL
