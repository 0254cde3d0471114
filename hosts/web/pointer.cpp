#include "hosts/web/pointer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace quobs::hosts {

void PointerInput::update(int x, int y, uint16_t buttons, bool touch) {
  known_ = true;
  touch_ = touch;
  x_ = x, y_ = y;
  uint16_t pressed = buttons & ~held_;
  held_ = buttons;
  if (pressed == 0) return;
  bool seen = read_once_ && x == read_x_ && y == read_y_;
  if (seen)
    latched_ |= pressed;
  else
    deferred_ |= pressed;
}

void PointerInput::cancel() {
  held_ = 0;
  latched_ = deferred_ = 0;
}

void PointerInput::tap(int x, int y) {
  update(x, y, 1, true);
  update(x, y, 0, true);
}

void PointerInput::forget_presses() { latched_ = deferred_ = 0; }

PointerInput::Reading PointerInput::read() {
  Reading r;
  if (!known_) return r;
  r.known = true;
  r.x = x_, r.y = y_;
  r.touch = touch_;
  bool moved = !read_once_ || x_ != read_x_ || y_ != read_y_;
  // A deferred press waits for a read at the position it was made at; if
  // the pointer has moved on since, this read shows it there first.
  uint16_t waiting = deferred_;
  deferred_ = 0;
  auto pressed = static_cast<uint16_t>(held_ | latched_);
  if (moved) {
    r.buttons = static_cast<uint16_t>(pressed & ~waiting);
    latched_ = waiting;
  } else {
    r.buttons = static_cast<uint16_t>(pressed | waiting);
    latched_ = 0;
  }
  read_once_ = true;
  read_x_ = x_, read_y_ = y_;
  return r;
}

TapPoint place_tap(const TapTargets& targets, int x, int y, double reach_y) {
  TapPoint at{x, y};
  if (y < targets.edge) return at;
  const TapLine* best = nullptr;
  double nearest = 0;
  for (const TapLine& line : targets.lines) {
    if (y >= line.top && y < line.top + 10) {
      // On a row: the mouse rules decide, on the columns too.
      best = x >= line.left && x < line.right ? &line : nullptr;
      nearest = -1;
      break;
    }
    if (x < line.left || x >= line.right) continue;
    // From the middle of the tapped pixel to the middle of the line.
    const double d = std::abs(y + 0.5 - (line.top + 5));
    if (d > std::max(reach_y, 5.0)) continue;
    if (!best || d < nearest) best = &line, nearest = d;
  }
  if (!best) return at;
  if (nearest >= 0) at.y = best->top + 5;
  // Right of the label (from the middle of the blank before "<").
  if (best->less >= 0 && x >= best->less - 8)
    at.x = std::abs(x - best->less) <= std::abs(x - best->greater) ? best->less : best->greater;
  return at;
}

}  // namespace quobs::hosts
