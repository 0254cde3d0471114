// The records of the playfield's tables.
#pragma once

#include <cstdint>

#include "engine/table.hpp"
#include "state/enum_number.hpp"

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

// What a drifter is: the number of its drifter image, which also decides
// where it leaves the screen and how it moves. The state log writes the
// numbers.
enum class DrifterKind : int16_t {
  none = 0,            // the slot is free
  high_leftward = 1,   // a seagull at y 66..80, leaves left of x -40
  high_rightward = 2,  // a seagull at y 66..80, leaves right of x 248
  top_leftward = 3,    // a plane at y 10, leaves left of x -40
  top_rightward = 4,   // a plane at y 10, leaves right of x 360
  weaver = 5,          // the bee: weaves up and down near the top, leaves either side
  rescue_boat = 6,     // the rescue boat: slot 14 only, never leaves
  low_leftward = 7,    // a duck on the water, leaves left of x -40
  low_rightward = 8,   // a duck on the water, leaves right of x 360
};

// A drifter crossing the scene; free while `kind` is none. Slot 14 is the
// rescue boat.
struct Drifter {
  int16_t x = 0, y = 0, dx = 0, dy = 0;
  DrifterKind kind = DrifterKind::none;
};

// A quob swimming in the water; free while `look` is 0.
struct Swimmer {
  int16_t x = 0, y = 0, look = 0, phase = 0;
};

// What the rescue boat is doing; the state log writes the numbers.
enum class BoatState : int16_t { seeking = 0, travelling = 1, boarding = 2, leaving = 3 };

// Whether a value is one of the drifter kinds or boat states; a switch
// over the enumerators, so a new one without its case here is a warning.
constexpr bool valid(DrifterKind k) {
  switch (k) {
    case DrifterKind::none:
    case DrifterKind::high_leftward:
    case DrifterKind::high_rightward:
    case DrifterKind::top_leftward:
    case DrifterKind::top_rightward:
    case DrifterKind::weaver:
    case DrifterKind::rescue_boat:
    case DrifterKind::low_leftward:
    case DrifterKind::low_rightward:
      return true;
  }
  return false;
}
constexpr bool valid(BoatState s) {
  switch (s) {
    case BoatState::seeking:
    case BoatState::travelling:
    case BoatState::boarding:
    case BoatState::leaving:
      return true;
  }
  return false;
}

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
