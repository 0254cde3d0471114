// The menu table: eleven menus of lines 0..10 (line 0 the title), each a
// text, a pair of colours, and whether the text is shown as it stands.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "pc/dos.hpp"

namespace quobs {

constexpr int kMenus = 11;
constexpr int kMenuLines = 10;  // highest line number

struct MenuColours {
  int16_t text = 0;    // base colour the line is drawn in
  int16_t second = 0;  // stored, not drawn
};

struct MenuTable {
  std::array<std::array<std::string, kMenuLines + 1>, kMenus> texts{};
  std::array<std::array<MenuColours, kMenuLines + 1>, kMenus> colours{};
  // A plain line is drawn as its text stands: a ">" or "/\" in it is
  // text, not a link or an option. Lines that hold what a player typed
  // (the high-score names) are plain.
  std::array<std::array<bool, kMenuLines + 1>, kMenus> plains{};

  static bool valid(int menu, int line) {
    return menu >= 1 && menu <= kMenus && line >= 0 && line <= kMenuLines;
  }
  // Menus are numbered 1..11, lines 0..10; anything else raises
  // "subscript out of range" (9).
  std::string& text(int menu, int line) {
    check(menu, line);
    return texts[menu - 1][line];
  }
  const std::string& text(int menu, int line) const {
    check(menu, line);
    return texts[menu - 1][line];
  }
  MenuColours& colour(int menu, int line) {
    check(menu, line);
    return colours[menu - 1][line];
  }
  const MenuColours& colour(int menu, int line) const {
    check(menu, line);
    return colours[menu - 1][line];
  }
  bool& plain(int menu, int line) {
    check(menu, line);
    return plains[menu - 1][line];
  }
  bool plain(int menu, int line) const {
    check(menu, line);
    return plains[menu - 1][line];
  }

 private:
  static void check(int menu, int line) {
    if (!valid(menu, line))
      pc::raise_error(pc::err::subscript_out_of_range, "menu line out of range");
  }
};

// Menu numbers and their roles.
namespace menus {
constexpr int16_t main = 1;
constexpr int16_t challenge = 2;
constexpr int16_t quit = 3;
constexpr int16_t help = 4;
constexpr int16_t options = 5;
constexpr int16_t time_trial = 6;
constexpr int16_t waves = 7;
constexpr int16_t outcome = 8;
constexpr int16_t briefing = 9;
constexpr int16_t wave_code = 10;
constexpr int16_t high_scores = 11;
constexpr int16_t resume_line = 3;  // line of the main menu
}  // namespace menus

}  // namespace quobs
