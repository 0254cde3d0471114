// Whole passes of the frame loop on a started game with the shipped data,
// in the busiest scene the game can show: ten quobs in flight, a full
// particle table, thirteen drifters, six swimmers, the boat with a full
// deck, and the main menu (nine lines) over it.
//
// Each benchmark reports its own baseline: blocks of frame passes are timed
// in turn with blocks of two 64000-byte memcpy calls, and `ratio` is the
// median over the blocks of (pass time / baseline time), so that a busy
// neighbour on the machine slows both sides of one ratio alike.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/command/run_output.hpp"
#include "bench/busiest_scene.hpp"
#include "engine/data_files.hpp"
#include "engine/palette.hpp"
#include "hosts/headless/headless_host.hpp"
#include "menus/menus.hpp"
#include "menus/waves.hpp"
#include "pc/pc.hpp"
#include "play/effects.hpp"
#include "recording/median.hpp"
#include "shell/shell.hpp"
#include "state/game.hpp"

namespace {

using namespace quobs;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kBlock = 10;  // passes (or memcpy pairs) timed as one sample

// The game's data files in a scratch folder, so that the high-score file
// which start-up creates never lands in the build tree.
fs::path data_copy() {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("quobs-frame-bench-" + std::to_string(::getpid()));
    fs::create_directories(d);
    for (const std::string_view name : data_files::shipped)
      fs::copy_file(fs::path(QUOBS_DATA_DIR) / name, d / name,
                    fs::copy_options::overwrite_existing);
    return d;
  }();
  return dir;
}

// The least work a frame does: two whole-frame copies.
struct Baseline {
  std::array<uint8_t, pc::kFrameBytes> a{}, b{}, c{};
  void run() {
    std::memcpy(b.data(), a.data(), a.size());
    benchmark::ClobberMemory();
    std::memcpy(c.data(), b.data(), b.size());
    benchmark::ClobberMemory();
  }
};

// A game past its title screen, in the menus, with the busiest scene set.
struct StartedGame {
  hosts::HeadlessHost host;
  pc::Pc machine{host, pc::Dos(data_copy(), data_copy())};
  Game g{machine};
  bench::Scene scene;

  StartedGame() {
    g.rng.seed(1);
    host.add_key(0.05, pc::keys::enter);  // passes the title picture
    host.add_mouse(0.06, 150, 100, 0);    // the pointer over a menu line
    startup(g);
    // A few passes so the frame-rate counter and the menu engine settle.
    for (int i = 0; i < 100; ++i) frame_pass(g);
    set_busiest_scene();
    scene.save(g);
    // QUOBS_BENCH_SHOT=file.png shows the scene that is timed (ZAVID_BENCH_SHOT,
    // its older name, still works).
    const char* shot = std::getenv("QUOBS_BENCH_SHOT");
    if (!shot) shot = std::getenv("ZAVID_BENCH_SHOT");
    if (shot) {
      frame_pass(g);
      app::write_png(shot, machine.vram, machine.dac);
    }
  }

  void set_busiest_scene() {
    g.session.game_mode = MODE_MENU;
    g.session.resume_mode = MODE_NONE;  // the playfield runs behind the menu
    g.menu.menu_id = 1;                 // the main menu: nine items
    g.catcher.catcher_x = 10;
    g.catcher.attract_target_x = 10;  // the catcher stands still, away from the quobs
    bench::fill_busiest_tables(g);
  }
};

double seconds_since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Runs `work` in blocks, each beside a block of the two-memcpy baseline,
// and reports the time of one `work` as the iteration time.
template <typename Work>
void timed_against_baseline(benchmark::State& state, Work&& work) {
  static Baseline baseline;
  std::vector<double> ratios, work_us, base_us;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kBlock; ++i) baseline.run();
    const double base = seconds_since(t0);
    t0 = Clock::now();
    for (int i = 0; i < kBlock; ++i) work();
    const double spent = seconds_since(t0);
    state.SetIterationTime(spent / kBlock);
    ratios.push_back(spent / base);
    work_us.push_back(spent / kBlock * 1e6);
    base_us.push_back(base / kBlock * 1e6);
  }
  state.counters["baseline_us"] = recording::median(base_us);
  state.counters["pass_us"] = recording::median(work_us);
  state.counters["ratio"] = recording::median(ratios);
}

StartedGame& started_game() {
  static StartedGame* game = new StartedGame;  // lives for the whole run
  return *game;
}

// One pass of the frame loop in the busiest scene, against two memcpy.
void BM_FramePass_Busiest(benchmark::State& state) {
  StartedGame& s = started_game();
  timed_against_baseline(state, [&s] {
    s.scene.restore(s.g);
    frame_pass(s.g);
    benchmark::DoNotOptimize(s.machine.vram.data());
  });
}
BENCHMARK(BM_FramePass_Busiest)->UseManualTime();

// A fade frame: one step of the palette towards black, then a pass. Read
// its pass_us beside BM_FramePass_Busiest's; `ratio` here is still against
// the memcpy baseline.
void BM_FramePass_Fade(benchmark::State& state) {
  StartedGame& s = started_game();
  timed_against_baseline(state, [&s] {
    s.scene.restore(s.g);
    fade_toward(s.machine, 0, 0, 0, 1, 0);
    frame_pass(s.g);
    benchmark::DoNotOptimize(s.machine.vram.data());
  });
}
BENCHMARK(BM_FramePass_Fade)->UseManualTime();

// The fade frame against the normal frame directly, timed in turn in the
// same blocks: `fade_ratio` is the median of (fade frame / normal frame).
void BM_FadeFrame_VsNormalFrame(benchmark::State& state) {
  StartedGame& s = started_game();
  std::vector<double> ratios;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kBlock; ++i) {
      s.scene.restore(s.g);
      frame_pass(s.g);
    }
    const double normal = seconds_since(t0);
    t0 = Clock::now();
    for (int i = 0; i < kBlock; ++i) {
      s.scene.restore(s.g);
      fade_toward(s.machine, 0, 0, 0, 1, 0);
      frame_pass(s.g);
    }
    const double fade = seconds_since(t0);
    state.SetIterationTime(fade / kBlock);
    ratios.push_back(fade / normal);
  }
  state.counters["fade_ratio"] = recording::median(ratios);
}
BENCHMARK(BM_FadeFrame_VsNormalFrame)->UseManualTime();

// Reading the data files on a started game of its own, so the frame
// benchmarks above keep their scene: the menu file, and the last wave of
// the wave file (its settings, briefing and backdrop picture).
StartedGame& loading_game() {
  static StartedGame* game = new StartedGame;
  return *game;
}

void BM_LoadMenus(benchmark::State& state) {
  StartedGame& s = loading_game();
  for (auto _ : state) {
    load_menus(s.g.pc.dos(), s.g.menu, "menu.qob");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LoadMenus);

constexpr int16_t kLastWave = 20;

void BM_LoadWave_Last(benchmark::State& state) {
  StartedGame& s = loading_game();
  for (auto _ : state) {
    load_wave(s.g, kLastWave);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LoadWave_Last);

}  // namespace
