/*
 * Runs the rescue boat as a state machine over the shared playfield: it seeks a swimmer, travels
 * to it, waits while it boards, then leaves by the right edge. The steps here mostly choose the
 * boat's dx; the drifter pass adds that to x later in the same frame and calls back for the bob.
 * Swimmer rows, seats and boat state are shared with the quob code, which can also seat a quob and
 * set the boat leaving.
 */
#include "play/rescue.hpp"

#include <cstdlib>

#include "engine/blitter.hpp"
#include "engine/numbers.hpp"

namespace quobs {

namespace {

constexpr int16_t kParkingX = -40;
constexpr int16_t kRightExitX = 360;
constexpr int16_t kRestLine = 170;

Drifter& boat_drifter(Playfield& p) { return p.drifters.at(kBoatSlot); }

bool any_swimmer(const Playfield& p) {
  for (int row = 1; row <= kSwimmerRows; ++row)
    if (p.swimmers.at(row).look != 0) return true;
  return false;
}

// The nearest swimmer to the boat; ties go to the lower row. 0 when the
// water is empty.
int16_t nearest_swimmer(Playfield& p) {
  int best = 9999;
  int16_t found = 0;
  for (int16_t row = 1; row <= kSwimmerRows; ++row) {
    const Swimmer& s = p.swimmers.at(row);
    if (s.look == 0) continue;
    int distance = std::abs(s.x - boat_drifter(p).x);
    if (distance < best) {
      best = distance;
      found = row;
    }
  }
  return found;
}

void seek(Playfield& p) {
  Drifter& b = boat_drifter(p);
  int16_t row = nearest_swimmer(p);
  if (row != 0) {
    p.boat.target_row = row;
    p.boat.state = BoatState::travelling;
  } else if (b.x != kParkingX) {
    p.boat.state = BoatState::travelling;
    b.dx = -1;
  }
}

void travel(Playfield& p) {
  Drifter& b = boat_drifter(p);
  if (p.boat.target_row != 0) {
    int tx = p.swimmers.at(p.boat.target_row).x;
    if (tx < b.x + 12)
      b.dx = -2;
    else if (tx > b.x + 16)
      b.dx = 2;
    else
      b.dx = 0;
    // The swimmer may be 8 to 18 pixels right of the boat. From x 100 towards a swimmer at 130,
    // the boat moves 2 a frame and stops at 112.
    if (b.x + 8 <= tx && tx <= b.x + 18) {
      p.boat.state = BoatState::boarding;
      p.boat.boarding_timer = 0;
      b.dx = 0;
    }
    return;
  }
  // Heading home: the boat parks once it has passed the parking place.
  if (b.x < kParkingX) {
    p.boat.state = BoatState::seeking;
    b.dx = 0;
    b.x = kParkingX;
  }
  if (any_swimmer(p)) p.boat.state = BoatState::seeking;
}

// The timer also counts the arrival frame, so at 30 frames a second the swimmer is seated on the
// 30th call. Clearing its look frees the row for a later splash.
void board(Playfield& p, int16_t frame_rate) {
  p.boat.boarding_timer = to_int16(p.boat.boarding_timer + 1);
  if (p.boat.boarding_timer < frame_rate) return;
  Swimmer& s = p.swimmers.at(p.boat.target_row);
  p.boat.passenger_count = to_int16(p.boat.passenger_count + 1);
  p.seats.at(p.boat.passenger_count) = s.look;
  s.look = 0;
  p.boat.state = BoatState::leaving;
  p.boat.target_row = 0;
}

void leave(Playfield& p) {
  Drifter& b = boat_drifter(p);
  b.dx = 1;
  if (b.x > kRightExitX) {
    p.boat.state = BoatState::seeking;
    b.dx = 0;
    for (int seat = 1; seat <= kSeats; ++seat) p.seats.at(seat) = 0;
    p.boat.passenger_count = 0;
  }
  // With a seat left the boat turns back for the next swimmer.
  if (p.boat.passenger_count < kSeats && any_swimmer(p)) p.boat.state = BoatState::seeking;
}

}  // namespace

// A return to seeking takes effect on the next call, because that block has already been passed.
void update_rescue_boat(Playfield& p, int16_t frame_rate) {
  // Each block runs if the state has its value when reached, so one call
  // can pass through several states.
  if (p.boat.state == BoatState::seeking) seek(p);
  if (p.boat.state == BoatState::travelling) travel(p);
  if (p.boat.state == BoatState::boarding) board(p, frame_rate);
  if (p.boat.state == BoatState::leaving) leave(p);
}

// Steps of 4 degrees repeat after 90 calls. The result replaces y outright, so dy has no lasting
// effect on the boat.
void bob_rescue_boat(Playfield& p) {
  p.boat.bob_phase = to_int16(p.boat.bob_phase + 4);
  if (p.boat.bob_phase >= 360) p.boat.bob_phase = to_int16(p.boat.bob_phase - 360);
  float offset = static_cast<float>(sine_lookup(p.boat.bob_phase)) / 32.0f;
  boat_drifter(p).y = to_int16(kRestLine + round_to_int16(offset));
}

void place_rescue_boat(Playfield& p) {
  Drifter& b = boat_drifter(p);
  b.x = -32;
  b.y = kRestLine;
  b.dx = 0;
  b.dy = 0;
  b.kind = DrifterKind::rescue_boat;
}

}  // namespace quobs
