// The menu table: eleven menus of lines 0..10 (line 0 the title), each a
// text with what the menu engine reads from it (its label, link and option
// fields), a pair of colours, and whether the text is shown as it stands.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/dos.hpp"

namespace quobs {

constexpr int kMenus = 11;
constexpr int kMenuLines = 10;  // highest line number

struct MenuColours {
  int16_t text = 0;    // base colour the line is drawn in
  int16_t second = 0;  // stored, not drawn
};

// A number field of an option line, read when the line's text is written.
// Reading it can fail (a field of negative length, a number beyond 16
// bits); the error is kept and raised where the field is used, so a line
// that is never stepped never fails.
class LineNumber {
 public:
  LineNumber() = default;
  // Reads the field with `read`, keeping the error it raises, if any.
  template <class Read>
  static LineNumber read(Read&& read) {
    LineNumber n;
    try {
      n.value_ = read();
    } catch (const pc::DosError& e) {
      n.error_ = e;
    }
    return n;
  }
  // The number, or the error its reading raised.
  int16_t get() const {
    if (error_) throw *error_;
    return value_;
  }

 private:
  int16_t value_ = 0;
  std::optional<pc::DosError> error_;
};

// A menu line as written, and what the menu engine reads from it, found
// once when the text is written. Places are 1-based, 0 none.
//   "label>MENUn"          a link: the click goes to menu n
//   "label/\min-max:value" an option: stepped between min and max
// The fields of an option are found from the first ":" and the first "-"
// of the whole text; `value` is the number after the first ":" (the whole
// text's number when there is none), which is also how a line that is
// not an option is read as a number.
struct LineParts {
  std::string text;
  std::string label;   // what is drawn: the text before a link or option
  bool plain = false;  // shown as it stands: no link, no option
  int link = 0;        // place of ">"
  int option = 0;      // place of "/\" in the label
  LineNumber value, min, max;
};

constexpr std::string_view kOptionMarker = "/\\";

// The parts of `text`; a plain line has no link and no option.
LineParts read_line_parts(std::string text, bool plain);

struct MenuTable {
  std::array<std::array<LineParts, kMenuLines + 1>, kMenus> lines{};
  std::array<std::array<MenuColours, kMenuLines + 1>, kMenus> colours{};
  // Counts the writes of a line's text and every hand-out of its colours
  // to be changed, so that whoever follows the table (the board's game
  // key) sees that it may have changed without comparing every line. The
  // game writes the lines through set_text, set_plain_text and colour()
  // alone.
  uint64_t changes = 0;

  static bool valid(int menu, int line) {
    return menu >= 1 && menu <= kMenus && line >= 0 && line <= kMenuLines;
  }
  // Menus are numbered 1..11, lines 0..10; anything else raises
  // "subscript out of range" (9).
  const LineParts& line(int menu, int line) const {
    check(menu, line);
    return lines[menu - 1][line];
  }
  const std::string& text(int menu, int line) const { return this->line(menu, line).text; }
  bool plain(int menu, int line) const { return this->line(menu, line).plain; }
  // Writes a line's text; its link and option are read from it.
  void set_text(int menu, int line, std::string text) { write(menu, line, std::move(text), false); }
  // Writes a line that is drawn as its text stands: a ">" or "/\" in it is
  // text, not a link or an option. Lines that hold what a player typed
  // (the high-score names) are plain.
  void set_plain_text(int menu, int line, std::string text) {
    write(menu, line, std::move(text), true);
  }
  MenuColours& colour(int menu, int line) {
    check(menu, line);
    ++changes;
    return colours[menu - 1][line];
  }
  // Where a line's text was read from ("/home/a/quobs/menu.qob line 14"),
  // for an error its use raises later; empty for a line written by code.
  // Writing a text clears it; rewriting an option's value keeps it.
  const std::string& origin(int menu, int line) const {
    check(menu, line);
    return origins[menu - 1][line];
  }
  void set_origin(int menu, int line, std::string where) {
    check(menu, line);
    origins[menu - 1][line] = std::move(where);
  }
  const MenuColours& colour(int menu, int line) const {
    check(menu, line);
    return colours[menu - 1][line];
  }

 private:
  static void check(int menu, int line) {
    if (!valid(menu, line))
      pc::raise_error(pc::err::subscript_out_of_range, "menu line out of range");
  }
  void write(int menu, int line, std::string text, bool plain) {
    check(menu, line);
    ++changes;
    lines[menu - 1][line] = read_line_parts(std::move(text), plain);
    origins[menu - 1][line].clear();
  }
  std::array<std::array<std::string, kMenuLines + 1>, kMenus> origins{};
};

// The longest text a menu line may hold, from the menu file or the wave
// file's briefings: far wider than the screen, and short enough that no
// position or width worked out from it can overflow.
constexpr size_t kMenuLineChars = 255;

// State the menu engine keeps between calls.
struct MenuEngineState {
  int16_t last_line = 0;
  int16_t counted_menu = 0;
  int16_t menu_recount = 0;
  int16_t decoration_angle = 0;
  // The menu shown at the last call; 0 before the first. A pass that does
  // not show the menus leaves it as it was and spends the press instead.
  int16_t shown_menu = 0;
  // 1 once the left button has been up at some pass since the last menu
  // action or switch of menu: following a link or choosing a line needs
  // it, so a button held through a menu change never chooses in the new
  // menu.
  int16_t fresh_press = 0;
  // The buttons at the last pass that showed the menus (3, both, after a
  // pass that did not): a button up then and down now is a new press,
  // which acts at once; one held on repeats its step only when re-armed.
  int16_t last_buttons = 3;
  // The pointer's row at the last call, and whether a typed digit has
  // moved the highlight since: the pointer takes the highlight back once
  // it moves or a button goes down.
  int16_t last_mouse_y = -1;
  bool highlight_typed = false;
  // A number being typed on an option line: the menu and line (0 none),
  // the digits so far, and when the last one came.
  int16_t typed_menu = 0;
  int16_t typed_line = 0;
  int32_t typed_value = 0;
  float typed_time = 0;
};

// The menus: which one is shown and its highlighted line, the line chosen
// this pass, whether clicks are taken, and the table of every menu's lines.
struct MenuState {
  int16_t menu_id = 1;
  int16_t menu_item = 1;
  int16_t chosen_item = 0;  // line chosen this pass, 0 none
  int16_t menu_armed = 1;   // clicks are taken while non-zero
  float menu_lock_time = 0;
  // A game waits behind the menus that the resume line can carry on. Set
  // when play starts, cleared when a game ends; the line's colours follow
  // it, whatever the menu file gave that line.
  bool resume_available = false;
  // Where the menu file set menu_id (its STARTMENU line), for the error a
  // number outside the table raises when the menus are first shown.
  std::string menu_id_origin;
  MenuTable table;
  MenuEngineState engine;

  // The colours a line is drawn (and logged) in.
  MenuColours shown_colours(int menu, int line) const;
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

// The resume line dimmed while there is nothing to resume, and lit.
constexpr MenuColours kResumeDimmed{0, 15};
constexpr MenuColours kResumeEnabled{15, 30};

inline MenuColours MenuState::shown_colours(int menu, int line) const {
  if (menu == menus::main && line == menus::resume_line)
    return resume_available ? kResumeEnabled : kResumeDimmed;
  return table.colour(menu, line);
}

}  // namespace quobs
