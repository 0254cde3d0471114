/*
 * Steers the catcher and sends falling quobs back up. move_catcher jumps to a target column and
 * keeps the signed step in last_catcher_move, from which bounce later takes a quob's spin. In the
 * menus that column follows attract_target_x, set by attract_steering. bounce only starts a hop,
 * by setting catcher_vy; hop_catcher carries it out.
 */
#include "play/catcher.hpp"

#include <cstdlib>

#include "play/effects.hpp"
#include "play/quobs.hpp"

namespace quobs {

namespace {

constexpr int16_t kAttractStep = 8;

int16_t catcher_target(const Catcher& catcher, const Session& s, const Input& input) {
  if (s.game_mode != MODE_MENU) return input.mouse_x;
  if (s.resume_mode == MODE_CHALLENGE) return catcher.catcher_x;
  // Within 8 pixels of the target the catcher rests, so it never swings to and fro across it: from
  // 100 towards 120 it stops at 116.
  if (catcher.catcher_x < catcher.attract_target_x - kAttractStep)
    return to_int16(catcher.catcher_x + kAttractStep);
  if (catcher.catcher_x > catcher.attract_target_x + kAttractStep)
    return to_int16(catcher.catcher_x - kAttractStep);
  return catcher.catcher_x;
}

// The faster the catcher last moved, the faster the quob spins; the sign
// follows the direction of that move.
int16_t spin_after_bounce(int16_t spin, int16_t last_move) {
  int m = std::abs(static_cast<int>(last_move));
  int s = spin;
  // The last threshold reached wins, so they must ascend: a move of -7 gives 10, returned as -10.
  if (m >= 3) s = 5;
  if (m >= 6) s = 10;
  if (m >= 9) s = 15;
  if (m >= 12) s = 20;
  if (m >= 15) s = 25;
  return to_int16(last_move >= 0 ? s : -s);
}

}  // namespace

void move_catcher(Catcher& catcher, Playfield& field, Rng& rng, const Session& s,
                  const Input& input) {
  catcher.catcher_target_x = catcher_target(catcher, s, input);
  // Dust rises from where the catcher stood before the move.
  if (catcher.catcher_target_x < catcher.catcher_x) {
    ++catcher.catcher_frame;
    emit_catcher_dust(field, rng, catcher);
  } else if (catcher.catcher_target_x > catcher.catcher_x) {
    --catcher.catcher_frame;
    emit_catcher_dust(field, rng, catcher);
  }
  // A standing catcher keeps its last nonzero step, so a quob landing on it still takes spin from
  // that.
  if (catcher.catcher_target_x != catcher.catcher_x) {
    catcher.last_catcher_move = to_int16(catcher.catcher_target_x - catcher.catcher_x);
  }
  catcher.catcher_x = catcher.catcher_target_x;
  if (catcher.catcher_frame > 4) catcher.catcher_frame = 1;
  if (catcher.catcher_frame < 1) catcher.catcher_frame = 4;
}

void hop_catcher(Catcher& catcher) {
  // From a catcher_vy of -3 the heights above the ground line are 3, 5, 6, 6, 5, 3, 0.
  catcher.catcher_y = to_int16(catcher.catcher_y + catcher.catcher_vy);
  catcher.catcher_vy = to_int16(catcher.catcher_vy + 1);
  if (catcher.catcher_y > catcher.ground_line) {
    catcher.catcher_y = catcher.ground_line;
    catcher.catcher_vy = 0;
  }
}

void attract_steering(const Session& s, Catcher& catcher, const Quob& q) {
  if (s.game_mode != MODE_MENU) return;
  if (q.y - q.vy > 60.0f) catcher.attract_target_x = round_to_int16(q.x - 15.0f);
}

void bounce(Session& s, Catcher& catcher, pc::Pc& pc, Quob& q) {
  // The y window is twice the fall speed deep, so a fast quob cannot step over it: at vy 3 and cy
  // 180 it spans 174 to 180.
  float cx = static_cast<float>(catcher.catcher_x);
  float cy = static_cast<float>(catcher.catcher_y);
  // A rising quob (vy < 0) makes the y window empty, so it passes through.
  if (!(cx - 8.0f <= q.x && q.x <= cx + 36.0f && cy - 2.0f * q.vy <= q.y && q.y <= cy)) return;
  add_score(s, 50);
  q.vy = -q.vy;
  q.spin = spin_after_bounce(q.spin, catcher.last_catcher_move);
  pc.tone(200.0f, 0.5f);
  pc.tone(400.0f, 0.5f);
  catcher.catcher_vy = -3;
}

}  // namespace quobs
