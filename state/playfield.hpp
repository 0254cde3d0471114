// The records of the playfield's tables.
#pragma once

#include <cstdint>

#include "platform/table.hpp"

namespace quobs {

// A quob in flight; free while `active` is 0.
struct Quob {
  float x = 0, y = 0;  // centre of the image
  int16_t look = 0;    // quob image 1..8
  float vx = 0, vy = 0;
  int16_t spin = 0;   // degrees per frame, positive clockwise
  int16_t angle = 0;  // 0..359
  int16_t active = 0;
};

// A single-pixel particle; free while `colour` is 0.
struct Particle {
  float x = 0, y = 0, vx = 0, vy = 0;
  int16_t colour = 0;
  float ax = 0, ay = 0;
  int16_t lifetime = 0;  // 0 = no limit
  int16_t age = 0;
};

// A drifter crossing the scene; free while `kind` is 0. Slot 14 is the
// rescue boat.
struct Drifter {
  int16_t x = 0, y = 0, dx = 0, dy = 0;
  int16_t kind = 0;
};

// A quob swimming in the water; free while `look` is 0.
struct Swimmer {
  int16_t x = 0, y = 0, look = 0, phase = 0;
};

// What the rescue boat is doing; the state log writes the numbers.
enum class BoatState : int16_t { seeking = 0, travelling = 1, boarding = 2, leaving = 3 };

// The rescue boat's own values (its position is drifter slot 14).
struct Boat {
  int16_t passenger_count = 0;
  BoatState state = BoatState::seeking;
  int16_t target_row = 0;
  int16_t boarding_timer = 0;
  int16_t bob_phase = 0;
};

constexpr int kQuobRecords = 10;
constexpr int kQuobLooks = 8;
constexpr int kParticleRecords = 100;
constexpr int kDrifterSlots = 14;
constexpr int kBoatSlot = 14;
constexpr int kSwimmerRows = 6;
constexpr int kSeats = 5;

// The playfield's tables: written by the quobs, the particles and
// drifters, and the swimmers and the rescue boat.
struct Playfield {
  Table1<Swimmer, kSwimmerRows> swimmers;
  Table1<Particle, kParticleRecords> particles;
  Table1<Quob, kQuobRecords> quobs;
  Table1<Drifter, kDrifterSlots> drifters;  // slot 14 is the rescue boat
  Table1<int16_t, kSeats> seats;
  Boat boat;
};

}  // namespace quobs
