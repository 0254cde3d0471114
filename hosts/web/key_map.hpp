// A browser key press (a DOM KeyboardEvent's `key` and modifiers) as the
// keyboard buffer sees it, and what the page does with it.
#pragma once

#include <string_view>

#include "pc/pc.hpp"

namespace quobs::hosts {

struct KeyAction {
  enum class Kind { ignore, game, fullscreen };
  Kind kind = Kind::ignore;
  pc::Key key;  // for Kind::game
  // The browser's own action for the key (scrolling, going back, quick
  // find, activating a focused button) is suppressed.
  bool prevent_default = false;
};

// Keys the game reads go to the game, printable ASCII as typed (with the
// US scan code), ESC, Enter, Backspace and the arrows as the BIOS gives
// them. Alt+Enter toggles full screen. Other combinations with Ctrl, Alt or
// Meta stay the browser's (AltGr, reported as Ctrl+Alt, still types).
KeyAction map_dom_key(std::string_view key, bool ctrl, bool alt, bool meta);

}  // namespace quobs::hosts
