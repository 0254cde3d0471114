#include "play/quobs.hpp"

#include <cmath>
#include <cstdint>

#include "play/catcher.hpp"
#include "play/effects.hpp"

namespace quobs {

namespace {

constexpr int16_t kLaunchX = 300;
constexpr int16_t kLaunchY = 23;
constexpr float kLaunchVy = -1.3f;
constexpr float kWaterLine = 180.0f;
constexpr int16_t kSwimmerRestLine = 170;
constexpr int16_t kIdleAttractX = 270;

int first_free_quob(const Playfield& field) {
  for (int i = 1; i <= kQuobRecords; ++i)
    if (field.quobs.at(i).active == 0) return i;
  return 0;
}

// Challenges always count their quobs; waves only when they have a limit.
bool counts_launches(const Session& s) {
  return s.game_mode == MODE_CHALLENGE || (s.game_mode == MODE_WAVES && s.quob_limit != 0);
}

void launch_with_fresh_parameters(Session& s, Playfield& field, Rng& rng) {
  LaunchParameters p = random_launch_parameters(rng);
  launch_quob(s, field, p.x, p.y, p.look, p.vx, p.vy, p.spin);
}

void motion(const Rules& rules, Quob& q) {
  q.x += q.vx;
  q.y += q.vy;
  q.vy += rules.gravity;
  q.angle = to_int16(q.angle + q.spin);
  if (q.angle >= 360) q.angle = to_int16(q.angle - 360);
  if (q.angle < 0) q.angle = to_int16(q.angle + 360);
}

// A quob falling on to the rescue boat takes the first empty seat; with
// every seat taken it flies on.
void boarding(Playfield& field, Quob& q) {
  const Drifter& boat = field.drifters.at(kBoatSlot);
  float bx = static_cast<float>(boat.x);
  float by = static_cast<float>(boat.y);
  if (!(bx - 8.0f <= q.x && q.x <= bx + 28.0f && by - q.vy <= q.y && q.y <= by)) return;
  for (int seat = 1; seat <= kSeats; ++seat) {
    if (field.seats.at(seat) != 0) continue;
    q.active = 0;
    field.seats.at(seat) = q.look;
    field.boat.passenger_count = static_cast<int16_t>(seat);
    field.boat.state = BoatState::leaving;
    return;
  }
}

void splash(Playfield& field, Rng& rng, pc::Pc& pc, Quob& q) {
  if (!(q.y >= kWaterLine)) return;
  q.active = 0;
  pc.tone(50.0f, 1.0f);
  emit_splash(field, rng, q.x, q.y);
  for (int row = 1; row <= kSwimmerRows; ++row) {
    Swimmer& s = field.swimmers.at(row);
    if (s.look != 0) continue;
    s.x = round_to_int16(q.x);
    s.y = kSwimmerRestLine;
    s.look = q.look;
    s.phase = 0;
    return;
  }
}

void home(Session& s, pc::Pc& pc, Quob& q) {
  if (!(q.x <= 0.0f)) return;
  add_score(s, 250);
  q.active = 0;
  pc.tone(200.0f, 0.2f);
  pc.tone(300.0f, 0.2f);
  pc.tone(400.0f, 0.2f);
  // Unscored play counts its homes as well, for hours on end when the menus
  // are left up, and nothing shows that count: it stops at the 16-bit limit
  // instead of overflowing. A scored game counts exactly.
  if (keeps_score(s.game_mode)) {
    s.saved_count = to_int16(s.saved_count + 1);
  } else if (s.saved_count < INT16_MAX) {
    ++s.saved_count;
  }
}

}  // namespace

LaunchParameters random_launch_parameters(Rng& rng) {
  LaunchParameters p;
  p.x = kLaunchX;
  p.y = kLaunchY;
  p.vx = -(0.5f + 0.5f * rng.next());
  p.look = to_int16(floor_to_int16(rng.next() * 8.0f) + 1);
  p.vy = kLaunchVy;
  p.spin = to_int16(floor_to_int16(rng.next() * 4.0f) + 1);
  return p;
}

void launch_quob(Session& s, Playfield& field, int16_t x, int16_t y, int16_t look, float vx,
                 float vy, int16_t spin) {
  int slot = first_free_quob(field);
  if (s.game_mode == MODE_WAVES && s.quob_limit != 0 && s.jumped_count >= s.quob_limit) slot = 0;
  if (slot == 0) return;
  if (s.game_mode == MODE_CHALLENGE && s.jumped_count >= s.quob_limit) return;
  if (counts_launches(s)) s.jumped_count = to_int16(s.jumped_count + 1);
  Quob& q = field.quobs.at(slot);
  q.x = static_cast<float>(x);
  q.y = static_cast<float>(y);
  q.look = look;
  q.vx = vx;
  q.vy = vy;
  q.spin = spin;
  q.angle = 0;
  q.active = 1;
}

void launch_triggers(Playfield& field, Rng& rng, Session& s, const Rules& rules, const Input& input,
                     float now) {
  if (input.mouse_buttons == 1 || input.mouse_buttons == 3) {
    if (now > s.summon_time + 1.0f) {
      launch_with_fresh_parameters(s, field, rng);
      // Set even when the table was full, so a held button asks at most
      // once a second.
      s.summon_time = now;
    }
  }
  // Compared as a float: the product is never stored, so it cannot
  // overflow an integer.
  float n = rng.next() * static_cast<float>(s.frame_rate) * rules.jump_interval;
  if (std::floor(n) == 1.0f) launch_with_fresh_parameters(s, field, rng);
}

void update_quobs(Playfield& field, Rng& rng, Session& s, Catcher& catcher, const Rules& rules,
                  pc::Pc& pc) {
  bool seen = false;
  for (int i = 1; i <= kQuobRecords; ++i) {
    Quob& q = field.quobs.at(i);
    if (q.active == 0) continue;
    seen = true;
    // Each step tests the record as it stands; freeing it does not stop the
    // later steps, so a quob can splash and come home in the same frame.
    motion(rules, q);
    boarding(field, q);
    attract_steering(s, catcher, q);
    bounce(s, catcher, pc, q);
    splash(field, rng, pc, q);
    home(s, pc, q);
  }
  if (seen) return;
  if (s.game_mode == MODE_CHALLENGE && s.jumped_count == s.quob_limit &&
      s.finish_phase == FinishPhase::playing)
    s.finish_phase = FinishPhase::no_quob_left;
  if (s.game_mode == MODE_WAVES && s.finish_phase == FinishPhase::playing && s.quob_limit != 0 &&
      s.jumped_count == s.quob_limit)
    s.finish_phase = FinishPhase::no_quob_left;
  if (s.game_mode == MODE_MENU) catcher.attract_target_x = kIdleAttractX;
}

void add_score(Session& s, int16_t points) {
  if (!keeps_score(s.game_mode)) return;
  int64_t sum = static_cast<int64_t>(s.score) + points;
  if (sum < INT32_MIN || sum > INT32_MAX) pc::raise_error(pc::err::overflow, "overflow");
  s.score = static_cast<int32_t>(sum);
}

}  // namespace quobs
