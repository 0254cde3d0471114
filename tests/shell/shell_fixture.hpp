// The shell tests' fixture: a HeadlessGame with helpers for files, keys and tones.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/headless/headless_host.hpp"
#include "menus/menus.hpp"
#include "menus/text.hpp"
#include "shell/shell.hpp"
#include "state/game.hpp"
#include "state/menu_roles.hpp"
#include "support/headless_game.hpp"
#include "support/scratch_dir.hpp"

namespace quobs::testing {

class ShellTest : public ::testing::Test {
 protected:
  Game& g() { return headless_.game; }
  pc::Pc& machine() { return headless_.machine; }
  const std::filesystem::path& dir() const { return scratch_.path(); }

  void write_file(std::string_view name, const std::vector<uint8_t>& bytes) {
    scratch_.write(name, bytes);
  }
  void write_file(std::string_view name, std::string_view text) { scratch_.write(name, text); }
  bool file_exists(std::string_view name) const { return std::filesystem::exists(scratch_ / name); }

  void press_key(uint8_t ascii, uint8_t scan = 0) { machine().push_key(pc::Key{ascii, scan}); }

  // The menu lines the shell acts on, found by their role, so a test says
  // which function it uses rather than where the menu file puts it.
  void set_line(MenuRole role, std::string text) {
    const MenuLine& l = menu_line(role);
    g().menu.table.set_text(l.menu, l.line, std::move(text));
  }
  // The role's menu shown and its line chosen this pass, as the menu engine
  // leaves them.
  void select(MenuRole role) {
    const MenuLine& l = menu_line(role);
    select_line(l.menu, l.line);
  }
  // The same for a line of no role (0 none, or a link).
  void select_line(int16_t menu, int16_t line) {
    g().menu.menu_id = menu;
    g().menu.chosen_item = line;
  }
  // Chooses the line and runs what the menu choices do with it.
  void choose(MenuRole role) {
    select(role);
    menu_actions(g());
  }
  void choose_line(int16_t menu, int16_t line) {
    select_line(menu, line);
    menu_actions(g());
  }
  int16_t option(MenuRole role) {
    const MenuLine& l = menu_line(role);
    return get_option_value(g().menu.table, l.menu, l.line);
  }
  void set_option(MenuRole role, int16_t value) {
    const MenuLine& l = menu_line(role);
    set_option_value(g().menu.table, l.menu, l.line, value);
  }
  MenuColours resume_colours() {
    const MenuLine& l = menu_line(MenuRole::resume);
    return g().menu.shown_colours(l.menu, l.line);
  }

  // Tones heard since the test began, as (frequency, ticks) pairs.
  std::vector<std::pair<float, float>> tones() const {
    std::vector<std::pair<float, float>> out;
    for (const auto& t : host.tones) out.emplace_back(t.frequency, t.ticks);
    return out;
  }

  HeadlessGame headless_{"quobs-shell"};
  hosts::HeadlessHost& host = headless_.host;

 private:
  ScratchDir& scratch_ = headless_.scratch;
};

// A piece of text as draw_text would put it.
struct TextAt {
  int16_t x, y;
  std::string text;
  int16_t colour;
};

inline Frame compose(const Frame& base, const std::vector<TextAt>& texts) {
  Frame f = base;
  for (const TextAt& t : texts) draw_text(f, t.x, t.y, t.text, t.colour);
  return f;
}

}  // namespace quobs::testing
