// A key for what a game did: a hash of the game's state after every pass
// of the frame loop. Two recordings whose replays go through the same
// states are one game, whatever else differs between them: the name typed
// at the high-score entry, inputs that change nothing (the pointer moved
// to where it already was, a press and release between two reads of the
// mouse), comments and padding, or another starting table that still lets
// the score in. Any input that changes the play changes some state, and so
// the key.
//
// What goes in, pass by pass: the shared state except the raw input
// (mouse_x, mouse_y, mouse_buttons, key_pressed: what an input does shows
// in the state it changes, the catcher, the highlight, a choice, a quob
// called, a held game); the quobs, drifters, swimmers, seats and the boat;
// the random generator; the frame counter; the results countdown and
// comment; the menu engine's own state (not its copies of the pointer's row
// and buttons); and the text and colours of every menu line but the
// high-score menu's, folded in when they change. The high-score menu shows
// the table: another table changes the play only through the state (a
// score banked or not, a name asked for or not), never through those lines.
// Left out as well: the particles (dust and splashes follow from the
// catcher, the quobs and the random numbers), the pictures and the tones.
// The clock's values that the game keeps (timer_start, menu_lock_time,
// elapsed_time, summon_time, results_start) are in the state; so waiting
// longer at the title or in the menus makes another game, as it does in
// play (the random launches are scaled by the frame rate the clock
// measures).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "judge/state_hash.hpp"
#include "state/game.hpp"

namespace quobs::judge {

class GameKey {
 public:
  // Folds in the state after a pass.
  void after_pass(const Game& g);

  // The key of a result a pass wrote (a name entered into the table, a
  // challenge's results, a time trial's end): the passes before it and the
  // result. What that pass did after it (the name typed, how long a key
  // took to come) is not in the key.
  std::string key_before_last_pass(std::string_view result) const;
  // The key of a result written in a pass that never ended (the recording
  // stopped inside it): every pass folded in so far, and the result.
  std::string key_now(std::string_view result) const;

 private:
  void fold_menus(const MenuTable& t);

  StateHash hash_, before_last_;
  uint64_t passes_ = 0;
  struct Line {
    std::string text;
    int16_t colour = 0, second = 0;
  };
  std::array<std::array<Line, kMenuLines + 1>, kMenus> lines_{};
  bool menus_seen_ = false;
  uint64_t menu_changes_ = 0;
};

}  // namespace quobs::judge
