// The busiest playfield a frame can meet: every quob in flight, a full
// particle table, thirteen drifters, six swimmers and a boat with five
// passengers. Compare with BM_Baseline_TwoMemcpy, the two frame copies
// that every frame makes anyway.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "pc/headless_host.hpp"
#include "pc/pc.hpp"
#include "play/effects.hpp"
#include "play/playfield.hpp"
#include "play/quobs.hpp"
#include "play/rescue.hpp"
#include "shell/game.hpp"

namespace {

using namespace quobs;

// Every image a solid block, so that each put really writes its pixels.
template <size_t N>
void solid_image(std::array<uint8_t, N>& slot, int w, int h, uint8_t colour) {
  slot.fill(0);
  slot[0] = static_cast<uint8_t>((w * 8) & 0xFF);
  slot[1] = static_cast<uint8_t>((w * 8) >> 8);
  slot[2] = static_cast<uint8_t>(h);
  std::fill(slot.begin() + 4, slot.begin() + 4 + w * h, colour);
}

// The tables the pass changes, so each iteration starts from the same scene.
struct Scene {
  Table1<Quob, kQuobRecords> quobs;
  Table1<Particle, kParticleRecords> particles;
  Table1<Drifter, kDrifterSlots> drifters;
  Table1<Swimmer, kSwimmerRows> swimmers;
  Table1<int16_t, kSeats> seats;
  Boat boat;

  void save(const Game& g) {
    quobs = g.quobs, particles = g.particles, drifters = g.drifters;
    swimmers = g.swimmers, seats = g.seats, boat = g.boat;
  }
  void restore(Game& g) const {
    g.quobs = quobs, g.particles = particles, g.drifters = drifters;
    g.swimmers = swimmers, g.seats = seats, g.boat = boat;
  }
};

void busiest_scene(Game& g) {
  for (int look = 1; look <= 9; ++look)
    solid_image(g.images.quob_images.at(look), 16, 16, static_cast<uint8_t>(look));
  for (int k = 1; k <= 8; ++k) solid_image(g.images.drifter_images.at(k), 28, 10, 20);
  g.background_buffer->fill(100);
  g.game_mode = MODE_PRACTISE;
  g.frame_rate = 70;
  g.catcher_x = 10;  // far from every quob, so no bounce and no tones
  // Quobs high up in mid-flight, tumbling.
  for (int i = 1; i <= kQuobRecords; ++i) {
    Quob& q = g.quobs.at(i);
    q = Quob{static_cast<float>(60 + 24 * i),
             40.0f + 5.0f * i,
             static_cast<int16_t>(1 + i % 8),
             -0.7f,
             -0.5f,
             5,
             static_cast<int16_t>(37 * i % 360),
             1};
  }
  for (int i = 1; i <= kParticleRecords; ++i)
    add_particle(g, 20.0f + 2.5f * i, 120.0f, 0.3f, -0.1f, -0.04f, 0.01f, 33, 0);
  for (int i = 1; i <= 13; ++i)
    g.drifters.at(i) =
        Drifter{static_cast<int16_t>(20 * i), static_cast<int16_t>(66 + i),
                (i % 2) ? int16_t{-1} : int16_t{1}, 0, static_cast<int16_t>(1 + i % 5)};
  for (int row = 1; row <= kSwimmerRows; ++row)
    g.swimmers.at(row) = Swimmer{static_cast<int16_t>(40 * row), 170, 2, 0};
  for (int seat = 1; seat <= kSeats; ++seat) g.seats.at(seat) = 3;
  g.boat.passenger_count = kSeats;
  g.boat.state = 3;  // leaving with a full deck: passengers drawn, nobody boards
  g.drifters.at(kBoatSlot) = Drifter{150, 170, 1, 0, 6};
}

void BM_PlayfieldPass_Busiest(benchmark::State& state) {
  pc::HeadlessHost host;
  const auto dir = std::filesystem::temp_directory_path();
  pc::Pc machine(host, pc::Dos(dir, dir));
  Game g(machine);
  g.back_buffer = std::make_unique<Frame>();
  g.background_buffer = std::make_unique<Frame>();
  busiest_scene(g);
  Scene scene;
  scene.save(g);
  for (auto _ : state) {
    scene.restore(g);
    update_zavid(g);
    update_particles(g);
    playfield_pass(g);
    draw_zavid(g);
    benchmark::DoNotOptimize(g.back_buffer->data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlayfieldPass_Busiest);

}  // namespace
