// The shipped menu and wave files, read by the game's own loaders, and the
// table of the menu lines the game acts on in docs/data.md.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "engine/data_files.hpp"
#include "engine/pictures.hpp"
#include "hosts/headless/headless_host.hpp"
#include "menus/menus.hpp"
#include "menus/waves.hpp"
#include "shell/shell.hpp"
#include "state/game.hpp"
#include "state/menu_roles.hpp"
#include "support.hpp"

namespace quobs::testing {
namespace {

// A game state on the headless PC whose folder holds the built data files.
class ShippedData : public ::testing::Test {
 protected:
  ShippedData() : machine_(host_, pc::Dos(dir_.str(), dir_.str())), g_(machine_) {
    for (const std::string_view name : data_files::shipped)
      std::filesystem::copy_file(shipped(std::string(name)), dir_ / name);
    g_.back_buffer = std::make_unique<Frame>();
    g_.background_buffer = std::make_unique<Frame>();
    load_menus(g_.pc.dos(), g_.menu, "menu.qob");
  }
  const std::string& text(int menu, int line) { return g_.menu.table.text(menu, line); }
  int colour(int menu, int line) { return g_.menu.table.colour(menu, line).text; }
  // The target of a link line, or 0 for any other line.
  int link(int menu, int line) {
    const std::string& t = text(menu, line);
    size_t g = t.find('>');
    return g == std::string::npos ? 0 : std::atoi(t.c_str() + g + 5);
  }
  bool is_option(int menu, int line) { return text(menu, line).find("/\\") != std::string::npos; }
  const std::string& text(MenuRole role) {
    const MenuLine& l = menu_line(role);
    return text(l.menu, l.line);
  }
  const LineParts& parts(MenuRole role) {
    const MenuLine& l = menu_line(role);
    return g_.menu.table.line(l.menu, l.line);
  }
  int16_t option(MenuRole role) {
    const MenuLine& l = menu_line(role);
    return get_option_value(g_.menu.table, l.menu, l.line);
  }

  ScratchDir dir_;
  hosts::HeadlessHost host_;
  pc::Pc machine_;
  Game g_;
};

TEST(ShippedTextFiles, UseCarriageReturnAndLineFeed) {
  for (const char* name : {"menu.qob", "aims.qob"}) {
    std::vector<uint8_t> f = tools::read_file(shipped(name));
    ASSERT_FALSE(f.empty()) << name;
    for (size_t i = 0; i < f.size(); ++i)
      if (f[i] == '\n') {
        ASSERT_TRUE(i > 0 && f[i - 1] == '\r') << name << " byte " << i;
      }
    EXPECT_EQ(f.back(), '\n') << name;
  }
}

TEST_F(ShippedData, MenusPutEachFunctionWhereTheShellActsOnIt) {
  EXPECT_EQ(g_.menu.menu_id, menus::main);
  EXPECT_EQ(g_.menu.menu_item, 1);
  // The resume item starts dimmed, in colours the game gives it.
  const MenuLine& resume = menu_line(MenuRole::resume);
  const MenuColours shown = g_.menu.shown_colours(resume.menu, resume.line);
  EXPECT_EQ(shown.text, kResumeDimmed.text);
  EXPECT_EQ(shown.second, kResumeDimmed.second);
  // Every line the shell acts on is where the table of roles says: a plain
  // line where it expects a choice, an option line where it reads values,
  // and a line with its colours where the game writes the text.
  for (const MenuLine& l : kMenuRoles) {
    SCOPED_TRACE(::testing::Message() << "menu " << l.menu << " line " << l.line);
    switch (l.use) {
      case LineUse::choice:
        EXPECT_FALSE(text(l.menu, l.line).empty());
        EXPECT_EQ(link(l.menu, l.line), 0);
        EXPECT_FALSE(is_option(l.menu, l.line));
        break;
      case LineUse::option:
        EXPECT_TRUE(is_option(l.menu, l.line));
        break;
      case LineUse::written:
        EXPECT_NE(colour(l.menu, l.line), 0);
        break;
    }
  }
  for (MenuRole digit : {MenuRole::code_digit_1, MenuRole::code_digit_2, MenuRole::code_digit_3,
                         MenuRole::code_digit_4}) {
    EXPECT_EQ(option(digit), 0);
  }
  // The quit question has a line that goes back to the main menu.
  const int16_t quit = menu_line(MenuRole::quit_yes).menu;
  bool goes_back = false;
  for (int line = 1; line <= kMenuLines; ++line)
    goes_back = goes_back || link(quit, line) == menus::main;
  EXPECT_TRUE(goes_back);
  // Lines that code writes have colours from the file.
  for (const WrittenLines& w : kWrittenLines) {
    for (int line = w.first; line <= w.last; ++line)
      EXPECT_NE(colour(w.menu, line), 0) << "menu " << w.menu << " line " << line;
  }
}

// A line of a menu and its kind ("choice", "option" or "written").
using PlacedLine = std::tuple<int, int, std::string>;

std::string kind_name(LineUse use) {
  switch (use) {
    case LineUse::choice:
      return "choice";
    case LineUse::option:
      return "option";
    case LineUse::written:
      return "written";
  }
  return "?";
}

std::string trimmed(std::string s) {
  const size_t first = s.find_first_not_of(" \r");
  const size_t last = s.find_last_not_of(" \r");
  return first == std::string::npos ? "" : s.substr(first, last - first + 1);
}

// The lines docs/data.md lists between its menu-role markers, one a row
// "| 5 options | 2 | option | what it does |", a row of lines "0-4" giving
// each of them.
std::set<PlacedLine> documented_lines() {
  std::ifstream in(std::string(QUOBS_SOURCE_DIR) + "/docs/data.md");
  std::set<PlacedLine> lines;
  bool inside = false, ended = false;
  for (std::string row; std::getline(in, row);) {
    row = trimmed(row);
    if (row == "<!-- menu roles: start -->") inside = true;
    if (row == "<!-- menu roles: end -->") ended = inside;
    if (!inside || ended || row.empty() || row[0] != '|') continue;
    std::vector<std::string> cells;
    std::stringstream cut(row.substr(1));
    for (std::string cell; std::getline(cut, cell, '|');) cells.push_back(trimmed(cell));
    if (cells.size() < 3 || cells[0] == "menu" || cells[0].rfind("---", 0) == 0) continue;
    SCOPED_TRACE(row);
    int menu = 0, first = 0, last = 0;
    std::istringstream(cells[0]) >> menu;
    std::istringstream range(cells[1]);
    range >> first;
    char dash = 0;
    if (!(range >> dash >> last) || dash != '-') last = first;
    EXPECT_TRUE(menu >= 1 && first >= 0 && last >= first) << "a row of no menu line";
    for (int line = first; line <= last; ++line) lines.insert({menu, line, cells[2]});
  }
  EXPECT_TRUE(ended) << "docs/data.md has no table of menu roles between its markers";
  return lines;
}

// The table of docs/data.md lists every line of the roles table, of the
// same kind, and no other.
TEST(MenuRolesDoc, ListsTheLinesTheGameActsOnAsTheRolesTableHasThem) {
  std::set<PlacedLine> table;
  for (const MenuLine& l : kMenuRoles) table.insert({l.menu, l.line, kind_name(l.use)});
  for (const WrittenLines& w : kWrittenLines)
    for (int line = w.first; line <= w.last; ++line) table.insert({w.menu, line, "written"});
  const std::set<PlacedLine> doc = documented_lines();
  for (const auto& [menu, line, kind] : table)
    EXPECT_TRUE(doc.count({menu, line, kind}))
        << "docs/data.md does not list menu " << menu << " line " << line << " (" << kind << ")";
  for (const auto& [menu, line, kind] : doc)
    EXPECT_TRUE(table.count({menu, line, kind}))
        << "docs/data.md lists menu " << menu << " line " << line << " (" << kind
        << "), which state/menu_roles.hpp does not";
}

TEST_F(ShippedData, OptionLinesHoldEveryValueTheShellWritesOrTakes) {
  // Restoring the defaults writes kOptionDefaults; the shipped file starts
  // there, and steps each line in the range a recording's options line and
  // the kept options are held to.
  for (const OptionDefault& d : kOptionDefaults) {
    EXPECT_EQ(option(d.role), d.value);
    EXPECT_EQ(parts(d.role).min.get(), d.lowest);
    EXPECT_EQ(parts(d.role).max.get(), d.highest);
  }

  // The highest value the shell can act on in each option line; the line's
  // maximum may not go past it. Applying options takes (15 - rate) / 2 as
  // the jump interval, which stays above 0 up to 14; each difficulty gives a
  // quob six, four or three seconds; a code is made of digits.
  constexpr int16_t kAny = 32767;
  const std::pair<MenuRole, int16_t> highest[] = {
      {MenuRole::custom_quob_count, kAny}, {MenuRole::jump_rate, 14},
      {MenuRole::gravity, kAny},           {MenuRole::trial_home_target, kAny},
      {MenuRole::trial_difficulty, 3},     {MenuRole::trial_seconds, kAny},
      {MenuRole::code_digit_1, 9},         {MenuRole::code_digit_2, 9},
      {MenuRole::code_digit_3, 9},         {MenuRole::code_digit_4, 9},
  };
  // Working out a time trial writes up to six seconds a quob for the most
  // quobs the trial can ask for into its seconds line.
  const int16_t most_seconds =
      static_cast<int16_t>(6 * parts(MenuRole::trial_home_target).max.get());
  for (const MenuLine& l : kMenuRoles) {
    if (l.use != LineUse::option) continue;
    SCOPED_TRACE(::testing::Message() << "menu " << l.menu << " line " << l.line);
    const auto* h = std::find_if(std::begin(highest), std::end(highest),
                                 [&](const auto& e) { return e.first == l.role; });
    ASSERT_NE(h, std::end(highest)) << "an option line with no highest value here";
    const int16_t max = g_.menu.table.line(l.menu, l.line).max.get();
    EXPECT_LE(max, h->second);
    // The player steps the line up to its maximum; a value is written over
    // the digits in place, so the line must be wide enough for it.
    std::vector<int16_t> values = {max};
    if (l.role == MenuRole::trial_seconds) values.push_back(most_seconds);
    for (int16_t value : values) {
      const size_t length = text(l.menu, l.line).size();
      set_option_value(g_.menu.table, l.menu, l.line, value);
      EXPECT_EQ(get_option_value(g_.menu.table, l.menu, l.line), value);
      EXPECT_EQ(text(l.menu, l.line).size(), length);
    }
  }
}

TEST_F(ShippedData, EveryMenuIsReachableAndLeavableWithTheMouse) {
  // The outcome and briefing pages are opened by the game itself, which
  // writes their titles; every other menu must be reached by links from the
  // main menu.
  const auto opened_by_the_game = [](int m) { return m == menus::outcome || m == menus::briefing; };
  std::set<int> seen = {menus::main};
  std::vector<int> todo = {menus::main};
  while (!todo.empty()) {
    int m = todo.back();
    todo.pop_back();
    for (int line = 1; line <= kMenuLines; ++line)
      if (int to = link(m, line); to && seen.insert(to).second) todo.push_back(to);
  }
  for (int m = 1; m <= kMenus; ++m) {
    if (!opened_by_the_game(m)) {
      EXPECT_TRUE(seen.count(m)) << "menu " << m << " is not linked to";
    }
    bool leaves = false;
    for (int line = 1; line <= kMenuLines; ++line) {
      int to = link(m, line);
      EXPECT_TRUE(to >= 0 && to <= kMenus) << m << ":" << line;
      leaves = leaves || (to != 0 && to != m);
    }
    EXPECT_TRUE(leaves || m == menus::main) << "menu " << m << " has no way out";
    EXPECT_FALSE(text(m, 0).empty() && !opened_by_the_game(m)) << "menu " << m << " has no title";
  }
}

// Centred, a line of more than 28 characters runs past x 272 into what
// stands on the right of the backdrops: the launch tower, the harbour's
// lighthouse. Pages of running text keep to that width.
constexpr size_t kRunningTextWidth = 28;

TEST_F(ShippedData, MenuLinesFitTheScreen) {
  for (int m = 1; m <= kMenus; ++m)
    for (int line = 0; line <= kMenuLines; ++line) {
      std::string label = text(m, line).substr(0, text(m, line).find('>'));
      size_t o = label.find("/\\");
      if (o != std::string::npos)
        label = label.substr(0, o) + " < " +
                std::to_string(get_option_value(g_.menu.table, m, line)) + " >";
      EXPECT_LE(label.size(), 38u) << m << ":" << line << " " << label;
      if (m == menus::help) {
        EXPECT_LE(label.size(), kRunningTextWidth) << "help line " << line << " " << label;
      }
    }
}

TEST_F(ShippedData, WavesLoadWithCodesBriefingsAndEverySetting) {
  int waves = 0;
  std::set<int> backdrops_seen;
  std::set<std::string> codes;
  bool timed = false, limited = false, both = false, no_leaps = false, low_gravity = false;
  for (int n = 1;; ++n) {
    g_.menu.menu_id = menus::main;
    for (int line = 1; line <= kMenuLines; ++line)
      g_.menu.table.set_text(menus::briefing, line, "");
    load_wave(g_, static_cast<int16_t>(n));
    if (g_.session.quob_limit == -1) break;
    ++waves;
    SCOPED_TRACE("wave " + std::to_string(n));
    EXPECT_EQ(g_.menu.menu_id, menus::briefing) << "every wave has a briefing";
    EXPECT_EQ(text(MenuRole::briefing_start), "[WAVE " + std::to_string(n) + "]")
        << "the briefing overran its lines";
    EXPECT_FALSE(text(menus::briefing, 1).empty());
    for (int line = 1; line <= 4; ++line)
      EXPECT_LE(text(menus::briefing, line).size(), kRunningTextWidth)
          << text(menus::briefing, line);
    // Codes: four different digits, unique, and found again by the search.
    const std::string& code = text(MenuRole::briefing_code);
    ASSERT_EQ(code.size(), 9u);
    ASSERT_EQ(code.substr(0, 5), "CODE=");
    std::string digits = code.substr(5);
    EXPECT_TRUE(std::all_of(digits.begin(), digits.end(), ::isdigit));
    EXPECT_EQ(std::set<char>(digits.begin(), digits.end()).size(), 4u);
    EXPECT_TRUE(codes.insert(digits).second) << "code " << digits << " is used twice";
    EXPECT_EQ(find_wave_by_code(g_.pc.dos(), digits[0] - '0', digits[1] - '0', digits[2] - '0',
                                digits[3] - '0'),
              n);
    // Reachable targets: slack in the quob limit, time for every quob.
    if (g_.session.quob_limit > 0) {
      EXPECT_LT(g_.session.home_target, g_.session.quob_limit);
    }
    // The slowest quob flies home in under 9 s, and one can be called
    // every second.
    if (g_.session.time_limit > 0) {
      EXPECT_GE(g_.session.time_limit, 3 * g_.session.home_target + 10);
    }
    EXPECT_GT(g_.session.home_target, 0) << "a wave without a target never ends";
    EXPECT_TRUE(g_.session.quob_limit > 0 || g_.session.time_limit > 0)
        << "a wave with neither a quob limit nor a time limit cannot be lost";
    timed = timed || (g_.session.time_limit > 0 && g_.session.quob_limit == 0);
    limited = limited || (g_.session.quob_limit > 0 && g_.session.time_limit == 0);
    both = both || (g_.session.quob_limit > 0 && g_.session.time_limit > 0);
    no_leaps = no_leaps || g_.rules.jump_interval == 0.0f;
    low_gravity = low_gravity || g_.rules.gravity < 0.1f;
    // Which backdrop the wave loaded: the background buffer holds it.
    for (int b = 1; b <= 3; ++b) {
      Frame saved = *g_.background_buffer;
      load_backdrop(machine_, *g_.background_buffer, static_cast<int16_t>(b));
      if (*g_.background_buffer == saved) backdrops_seen.insert(b);
      *g_.background_buffer = saved;
    }
  }
  EXPECT_GE(waves, 15);
  EXPECT_EQ(backdrops_seen, (std::set<int>{1, 2, 3}));
  EXPECT_TRUE(timed && limited && both && no_leaps && low_gravity);
  EXPECT_EQ(find_wave_by_code(g_.pc.dos(), 0, 0, 0, 0), 0);
}

}  // namespace
}  // namespace quobs::testing
