// The busiest playfield a frame can meet: every quob in flight, a full
// particle table, thirteen drifters, six swimmers and a boat with five
// passengers. Compare with BM_Baseline_TwoMemcpy, the two frame copies
// that every frame makes anyway.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "bench/busiest_scene.hpp"
#include "hosts/headless/headless_host.hpp"
#include "pc/pc.hpp"
#include "play/effects.hpp"
#include "play/pass_order.hpp"
#include "play/quobs.hpp"
#include "play/rescue.hpp"
#include "state/game.hpp"
#include "tests/support/images.hpp"

namespace {

using namespace quobs;
using testing::solid_image;

void busiest_scene(Game& g) {
  for (int look = 1; look <= 9; ++look)
    solid_image(g.images.quob_images.at(look), 16, 16, static_cast<uint8_t>(look));
  for (int k = 1; k <= 8; ++k) solid_image(g.images.drifter_images.at(k), 28, 10, 20);
  g.background_buffer->fill(100);
  g.session.game_mode = MODE_PRACTISE;
  g.session.frame_rate = 70;
  g.catcher.catcher_x = 10;  // far from every quob, so no bounce and no tones
  bench::fill_busiest_tables(g);
}

void BM_PlayfieldPass_Busiest(benchmark::State& state) {
  hosts::HeadlessHost host;
  const auto dir = std::filesystem::temp_directory_path();
  pc::Pc machine(host, pc::Dos(dir, dir));
  Game g(machine);
  g.back_buffer = std::make_unique<Frame>();
  g.background_buffer = std::make_unique<Frame>();
  busiest_scene(g);
  bench::Scene scene;
  scene.save(g);
  for (auto _ : state) {
    scene.restore(g);
    update_quobs(g.playfield, g.rng, g.session, g.catcher, g.rules, g.pc);
    move_and_plot_particles(g.playfield, *g.back_buffer);
    step_and_draw_playfield(g.playfield, g.session.frame_rate, g.images, *g.background_buffer,
                            *g.back_buffer);
    draw_quobs(g.playfield, g.images, *g.back_buffer);
    benchmark::DoNotOptimize(g.back_buffer->data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlayfieldPass_Busiest);

}  // namespace
