// The menu file and the menu engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/frame.hpp"
#include "pc/dos.hpp"
#include "pc/pc.hpp"
#include "state/menu_table.hpp"

namespace quobs {

// Reads the menu file into the menu table; sets menu_id and menu_item.
// Errors name the file's path as the DOS shows it, and the line.
void load_menus(const pc::Dos& dos, MenuState& menu, std::string_view file_name);
// The same from text already in memory; errors name `file` and the line.
void parse_menus(MenuState& menu, std::string_view text, std::string_view file = "menu file");
// The pointer as the menus take it in a pass.
struct MenuPointer {
  int16_t x = 0, y = 0;
  int16_t buttons = 0;  // 1 left, 2 right; compared as whole values
  bool touch = false;   // a finger's tap: it highlights, chooses, never steps
};
// What a pass of the menu engine uses besides the menus: the PC (its clock,
// and its speaker for the refusal tone of a digit out of range, queued in
// `refusal_tone`), the quob images for the decoration, and the back buffer
// the menu is drawn into.
struct MenuScreen {
  pc::Pc& pc;
  pc::ToneSlot& refusal_tone;
  const ImageTables& images;
  Frame& back;
};
// One pass of the menu engine over the current menu: the line under the
// pointer becomes menu_item; on it, a fresh left press follows a link
// (menu_id changes and the menus are disarmed) or chooses the line, and
// the buttons, arrow keys or typed digits set an option's value in the
// table; once the re-arm delay has passed since menu_lock_time, menu_armed
// is set again. Each line is drawn into the back buffer, the highlighted
// one between two turning quobs. Returns the line chosen this pass (0 none).
int16_t run_menu(MenuState& menu, const MenuPointer& pointer, const std::string& key,
                 const MenuScreen& screen);
// A menu action made outside the engine, or a pass that does not show the
// menus: following a link or choosing a line waits for the left button to
// come up first.
void spend_press(MenuState& menu);
// Holds clicks off the menus until the PC's clock passes `lock_time` by
// the re-arm delay, and spends the press.
void disarm(MenuState& menu, float lock_time);
// Where the lines of the menu shown stand on the screen, for a host that
// brings a finger's tap onto a line: every line the pointer can highlight,
// with the columns a press on it counts in and, on an option line, the
// middle columns of its "<" and ">" (a press there steps it that way).
struct MenuLineBox {
  int16_t line = 0;
  int16_t top = 0;                  // its row: top .. top + 9
  int16_t left = 0, right = 0;      // a press counts in columns left .. right - 1
  int16_t less = -1, greater = -1;  // an option line's "<" and ">"; -1 on other lines
};
struct MenuBoxes {
  int16_t title_bottom = 0;  // the title's row ends here: the menu's top edge
  std::vector<MenuLineBox> lines;
};
MenuBoxes menu_boxes(const MenuState& menu);
int16_t get_option_value(const MenuTable& table, int16_t menu, int16_t line);
void set_option_value(MenuTable& table, int16_t menu, int16_t line, int16_t value);

}  // namespace quobs
