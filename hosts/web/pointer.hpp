// The page's pointer (mouse, pen or finger) as the mouse driver reports
// it. Positions are screen pixels; buttons are the driver's bits (1 left,
// 2 right, 4 middle), which are also the bits of a DOM pointer event's
// `buttons`.
//
// A press is never lost between two reads of the driver: a click that
// goes down and up in between still reads as pressed once. And a press at
// a position the game has not read yet (a finger has no hover, so a tap
// always lands somewhere new) first reads as a move there, with the
// buttons up, and as the press one read later, so the menu line under the
// finger is the one highlighted and then chosen.
//
// A finger holds no button: it moves the pointer, and a tap is a click of
// the left button, down for one read and up at the next.
#pragma once

#include <cstdint>
#include <vector>

namespace quobs::hosts {

class PointerInput {
 public:
  struct Reading {
    bool known = false;  // no pointer has been seen yet: leave the driver alone
    int x = 0, y = 0;
    uint16_t buttons = 0;
    bool touch = false;  // the pointer is a finger's
  };

  // The pointer is at (x, y) with `buttons` held (a DOM event's buttons).
  // `touch`: it is a finger, which holds no buttons.
  void update(int x, int y, uint16_t buttons, bool touch = false);
  // A finger's tap at (x, y): the pointer goes there, then the left button
  // is clicked.
  void tap(int x, int y);
  // The browser took the pointer away (pointercancel, a lost capture): the
  // buttons are up, and a press not yet read is dropped.
  void cancel();
  // Presses made elsewhere (while the page was hidden) must not reach the
  // game as clicks.
  void forget_presses();

  // One read of the driver.
  Reading read();

 private:
  bool known_ = false;
  int x_ = 0, y_ = 0;
  bool read_once_ = false;
  int read_x_ = 0, read_y_ = 0;  // the position the game has last read
  uint16_t held_ = 0;
  uint16_t latched_ = 0;   // pressed since the last read
  uint16_t deferred_ = 0;  // pressed where the game has not looked yet
  bool touch_ = false;
};

// The lines of the menu shown, where a finger's tap may be brought onto
// one of them (screen pixels).
struct TapLine {
  int top = 0;                  // the line's row: top .. top + 9
  int left = 0, right = 0;      // a press on it counts in columns left .. right - 1
  int less = -1, greater = -1;  // an option line's "<" and ">" (middle columns)
};
struct TapTargets {
  int edge = 0;  // the menu's top edge: a tap above this row stays where it is
  std::vector<TapLine> lines;
};

struct TapPoint {
  int x = 0, y = 0;
};

// Where a finger's tap at (x, y) is taken, a thumb being wider than a menu
// line: a tap on a line's row stays there, as the mouse rules take it; one
// between or beside rows goes to the middle row of the nearest line within
// `reach_y` rows of that line's middle (at least its own half height) whose
// columns hold x. On an option line, a tap right of its label goes onto
// the nearer of its "<" and ">". Anything else stays where it is.
TapPoint place_tap(const TapTargets& targets, int x, int y, double reach_y);

}  // namespace quobs::hosts
