/*
 * Gathers keys, mouse and gamepad input until the game looks at it. Mouse and pad move one shared
 * pointer, but each keeps its own held, latched and swallowed button bits, which take_mouse merges
 * into one report. step_pad has to run between looks for the pad to move the pointer or latch a
 * press.
 */
#include "hosts/window/input_queue.hpp"

#include <algorithm>
#include <cmath>

namespace quobs::hosts {

void InputQueue::push_key(pc::Key key) {
  // With 64 keys waiting a new one is dropped, so the oldest survive.
  if (keys_.size() < kMaxKeys) keys_.push_back(key);
}

std::optional<pc::Key> InputQueue::take_key() {
  if (keys_.empty()) return std::nullopt;
  pc::Key k = keys_.front();
  keys_.pop_front();
  return k;
}

void InputQueue::pointer_at(double x, double y) {
  have_pointer_ = true;
  x_ = std::clamp(x, 0.0, pc::kScreenWidth - 1.0);
  y_ = std::clamp(y, 0.0, pc::kScreenHeight - 1.0);
}

void InputQueue::mouse_button(uint16_t bit, bool down) {
  have_pointer_ = true;
  if (down) {
    held_ |= bit;
    latched_ |= bit;
  } else {
    held_ &= ~bit;
    // Letting go ends the swallowing, so the next press counts.
    swallowed_ &= ~bit;
  }
}

void InputQueue::keyboard_read(double t) {
  if (t - mouse_read_at_ < kKeyWaitSeconds) return;
  latched_ = 0;
  swallowed_ = held_;
  pad_latched_ = 0;
  pad_swallowed_ = pad_held_;
  // A pad button pressed and let go between two looks at the mouse is
  // latched at the next look, from the change since the one before.
  pad_last_ = pad_held_;
}

void InputQueue::pad_direction(double dx, double dy) {
  auto dead = [](double v) { return std::abs(v) < kDeadZone ? 0.0 : std::clamp(v, -1.0, 1.0); };
  pad_dx_ = dead(dx);
  pad_dy_ = dead(dy);
}

void InputQueue::step_pad(double seconds) {
  uint16_t pressed = pad_held_ & ~pad_last_;
  pad_latched_ |= pressed;
  pad_last_ = pad_held_;
  if (pad_held_) have_pointer_ = true;
  if (pad_dx_ == 0 && pad_dy_ == 0) {
    pad_held_for_ = 0;
    return;
  }
  seconds = std::clamp(seconds, 0.0, 0.1);  // a stall does not fling the pointer
  pad_held_for_ += seconds;
  double ramp = std::min(pad_held_for_ / kRampSeconds, 1.0);
  // The ramp is squared: after 0.125 s it gives 0.25, so 83.2 + 748.8 * 0.25 = 270.4 pixels a
  // second.
  double speed = kStartSpeed + (kTopSpeed - kStartSpeed) * ramp * ramp;
  pointer_at(x_ + pad_dx_ * speed * seconds, y_ + pad_dy_ * speed * seconds);
}

MouseReport InputQueue::take_mouse() {
  MouseReport m;
  m.x = static_cast<int>(x_);
  m.y = static_cast<int>(y_);
  // A click pressed and released since the last call has left held_ but is still in latched_, so
  // it is reported once.
  m.buttons = static_cast<uint16_t>((held_ & ~swallowed_) | latched_ |
                                    (pad_held_ & ~pad_swallowed_) | pad_latched_);
  latched_ = 0;
  pad_latched_ = 0;
  return m;
}

}  // namespace quobs::hosts
