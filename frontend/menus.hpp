// The menu file and the menu engine.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pc/dos.hpp"
#include "state/menu_table.hpp"

namespace quobs {

struct Game;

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
// Draws the current menu into the back buffer and returns the line chosen
// with the left button this frame (0 none).
// Takes the game for the PC's clock, the quob images, the back buffer and
// the refusal tone.
int16_t run_menu(Game& g, const MenuPointer& pointer, const std::string& key);
// A menu action made outside the engine, or a pass that does not show the
// menus: following a link or choosing a line waits for the left button to
// come up first.
void spend_press(MenuState& menu);
// Holds clicks off the menus until the PC's clock passes `lock_time` by
// the re-arm delay, and spends the press.
void disarm(MenuState& menu, float lock_time);
int16_t get_option_value(const MenuTable& table, int16_t menu, int16_t line);
void set_option_value(MenuTable& table, int16_t menu, int16_t line, int16_t value);

}  // namespace quobs
