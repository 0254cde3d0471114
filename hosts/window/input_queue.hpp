// The window's input on its way to the game, with no window system in it:
// keys in arrival order, the pointer in screen pixels, mouse buttons held
// and pressed since the game last looked, and the gamepad's stick and
// buttons, which move the same pointer and press the same buttons.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

#include "pc/pc.hpp"

namespace quobs::hosts {

// What the mouse driver is to report.
struct MouseReport {
  int x = 0, y = 0;      // screen pixels
  uint16_t buttons = 0;  // bit 0 left, 1 right, 2 middle
  bool operator==(const MouseReport&) const = default;
};

class InputQueue {
 public:
  static constexpr size_t kMaxKeys = 64;
  // A full stick sweeps the screen's width in about half a second once it
  // has been held for kRampSeconds; it starts at a tenth of that speed, so
  // a tap moves the pointer a pixel or two.
  static constexpr double kTopSpeed = 2.6 * pc::kScreenWidth;  // pixels a second
  static constexpr double kStartSpeed = 0.1 * kTopSpeed;
  static constexpr double kRampSeconds = 0.25;
  static constexpr double kDeadZone = 0.2;  // of the stick's travel

  void push_key(pc::Key key);
  // The next key for the game, or nothing.
  std::optional<pc::Key> take_key();
  void clear_keys() { keys_.clear(); }

  // The mouse is at this screen pixel.
  void pointer_at(double x, double y);
  // bit: 1 left, 2 right, 4 middle.
  void mouse_button(uint16_t bit, bool down);
  // Forget presses made while the game was not looking (after a pause).
  void drop_presses() { latched_ = 0; }

  // The game read the keyboard, or the mouse, at emulated time t. Reading
  // the keyboard with no look at the mouse for kKeyWaitSeconds is a wait
  // for a key alone: clicks made then are not for the game, so they are
  // dropped, and a button held down then reaches the game only once it has
  // been let go and pressed again.
  static constexpr double kKeyWaitSeconds = 0.1;
  void keyboard_read(double t);
  void mouse_read(double t) { mouse_read_at_ = t; }

  // The gamepad's stick (or d-pad) deflection, each -1..1, and its buttons
  // in mouse-button bits.
  void pad_direction(double dx, double dy);
  void pad_buttons(uint16_t bits) {
    pad_held_ = bits;
    pad_swallowed_ &= bits;
  }
  // Moves the pointer for `seconds` of the stick held as it is.
  void step_pad(double seconds);

  // True once the mouse or the gamepad has given a position.
  bool has_pointer() const { return have_pointer_; }
  // The state for the game now: buttons held, plus those pressed and let go
  // since the last call.
  MouseReport take_mouse();

 private:
  std::deque<pc::Key> keys_;
  bool have_pointer_ = false;
  double x_ = pc::kScreenWidth / 2.0, y_ = pc::kScreenHeight / 2.0;
  uint16_t held_ = 0, latched_ = 0;
  uint16_t swallowed_ = 0;  // held since a key wait: not the game's
  double mouse_read_at_ = -1e9;
  double pad_dx_ = 0, pad_dy_ = 0;
  double pad_held_for_ = 0;
  uint16_t pad_held_ = 0, pad_latched_ = 0, pad_last_ = 0, pad_swallowed_ = 0;
};

}  // namespace quobs::hosts
