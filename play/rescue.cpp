#include "play/rescue.hpp"

#include <cstdlib>

#include "platform/blitter.hpp"

namespace quobs {

namespace {

constexpr int16_t kParkingX = -40;
constexpr int16_t kRightExitX = 360;
constexpr int16_t kRestLine = 170;

Drifter& boat_drifter(Game& g) { return g.playfield.drifters.at(kBoatSlot); }

bool any_swimmer(Game& g) {
  for (int row = 1; row <= kSwimmerRows; ++row)
    if (g.playfield.swimmers.at(row).look != 0) return true;
  return false;
}

// The nearest swimmer to the boat; ties go to the lower row. 0 when the
// water is empty.
int16_t nearest_swimmer(Game& g) {
  int best = 9999;
  int16_t found = 0;
  for (int16_t row = 1; row <= kSwimmerRows; ++row) {
    const Swimmer& s = g.playfield.swimmers.at(row);
    if (s.look == 0) continue;
    int distance = std::abs(s.x - boat_drifter(g).x);
    if (distance < best) {
      best = distance;
      found = row;
    }
  }
  return found;
}

void seek(Game& g) {
  Drifter& b = boat_drifter(g);
  int16_t row = nearest_swimmer(g);
  if (row != 0) {
    g.playfield.boat.target_row = row;
    g.playfield.boat.state = BoatState::travelling;
  } else if (b.x != kParkingX) {
    g.playfield.boat.state = BoatState::travelling;
    b.dx = -1;
  }
}

void travel(Game& g) {
  Drifter& b = boat_drifter(g);
  if (g.playfield.boat.target_row != 0) {
    int tx = g.playfield.swimmers.at(g.playfield.boat.target_row).x;
    if (tx < b.x + 12)
      b.dx = -2;
    else if (tx > b.x + 16)
      b.dx = 2;
    else
      b.dx = 0;
    if (b.x + 8 <= tx && tx <= b.x + 18) {
      g.playfield.boat.state = BoatState::boarding;
      g.playfield.boat.boarding_timer = 0;
      b.dx = 0;
    }
    return;
  }
  // Heading home: the boat parks once it has passed the parking place.
  if (b.x < kParkingX) {
    g.playfield.boat.state = BoatState::seeking;
    b.dx = 0;
    b.x = kParkingX;
  }
  if (any_swimmer(g)) g.playfield.boat.state = BoatState::seeking;
}

void board(Game& g) {
  g.playfield.boat.boarding_timer = to_int16(g.playfield.boat.boarding_timer + 1);
  if (g.playfield.boat.boarding_timer < g.session.frame_rate) return;
  Swimmer& s = g.playfield.swimmers.at(g.playfield.boat.target_row);
  g.playfield.boat.passenger_count = to_int16(g.playfield.boat.passenger_count + 1);
  g.playfield.seats.at(g.playfield.boat.passenger_count) = s.look;
  s.look = 0;
  g.playfield.boat.state = BoatState::leaving;
  g.playfield.boat.target_row = 0;
}

void leave(Game& g) {
  Drifter& b = boat_drifter(g);
  b.dx = 1;
  if (b.x > kRightExitX) {
    g.playfield.boat.state = BoatState::seeking;
    b.dx = 0;
    for (int seat = 1; seat <= kSeats; ++seat) g.playfield.seats.at(seat) = 0;
    g.playfield.boat.passenger_count = 0;
  }
  // With a seat left the boat turns back for the next swimmer.
  if (g.playfield.boat.passenger_count < kSeats && any_swimmer(g))
    g.playfield.boat.state = BoatState::seeking;
}

}  // namespace

void update_rescue_boat(Game& g) {
  // Each block runs if the state has its value when reached, so one call
  // can pass through several states.
  if (g.playfield.boat.state == BoatState::seeking) seek(g);
  if (g.playfield.boat.state == BoatState::travelling) travel(g);
  if (g.playfield.boat.state == BoatState::boarding) board(g);
  if (g.playfield.boat.state == BoatState::leaving) leave(g);
}

void bob_rescue_boat(Game& g) {
  g.playfield.boat.bob_phase = to_int16(g.playfield.boat.bob_phase + 4);
  if (g.playfield.boat.bob_phase >= 360)
    g.playfield.boat.bob_phase = to_int16(g.playfield.boat.bob_phase - 360);
  float offset = static_cast<float>(sine_lookup(g.playfield.boat.bob_phase)) / 32.0f;
  boat_drifter(g).y = to_int16(kRestLine + round_to_int16(offset));
}

void place_rescue_boat(Game& g) {
  Drifter& b = boat_drifter(g);
  b.x = -32;
  b.y = kRestLine;
  b.dx = 0;
  b.dy = 0;
  b.kind = DrifterKind::rescue_boat;
}

}  // namespace quobs
