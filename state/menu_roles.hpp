// Where the game acts on the menu file: every menu line whose choice the
// shell acts on, whose option value it reads or writes, or whose text the
// game writes. The menu file must put each function at its place here; the
// data test holds the shipped file to this table, and docs/data.md
// describes it for whoever edits the file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "state/menu_table.hpp"

namespace quobs {

enum class MenuRole : int16_t {
  practise,      // main menu: start practise
  resume,        // main menu: carry on the game held behind the menus
  challenge_15,  // challenge sizes
  challenge_30,
  challenge_50,
  challenge_custom,   // the size set in the options
  quit_yes,           // quit menu: quit
  custom_quob_count,  // options: the custom challenge size
  jump_rate,          // options: quob launch rate
  gravity,            // options: gravity in hundredths
  restore_defaults,   // options: the values of kOptionDefaults
  apply_options,
  trial_home_target,  // time trials: quobs to get home
  trial_difficulty,   // time trials: 1..3, six, four or three seconds a quob
  trial_seconds,      // time trials: the seconds allowed
  trial_work_out,     // time trials: work the seconds out
  trial_start,
  begin_waves,     // waves menu: from wave 1
  carry_on,        // outcome page: on to the next wave, or this one again
  briefing_code,   // briefing page: "CODE=" and the wave's code (written)
  briefing_start,  // briefing page: "[WAVE n]" (written), chosen to start the wave
  code_digit_1,    // wave code: the four digits
  code_digit_2,
  code_digit_3,
  code_digit_4,
  use_code,
};

enum class LineUse : int16_t {
  choice,   // a plain line the player chooses
  option,   // an option line ("label/\min-max:value") the game reads or writes
  written,  // the game writes the text; the file gives it its colours
};

struct MenuLine {
  MenuRole role;
  int16_t menu, line;
  LineUse use;
};

constexpr MenuLine kMenuRoles[] = {
    {MenuRole::practise, menus::main, 1, LineUse::choice},
    {MenuRole::resume, menus::main, menus::resume_line, LineUse::choice},
    {MenuRole::challenge_15, menus::challenge, 1, LineUse::choice},
    {MenuRole::challenge_30, menus::challenge, 2, LineUse::choice},
    {MenuRole::challenge_50, menus::challenge, 3, LineUse::choice},
    {MenuRole::challenge_custom, menus::challenge, 4, LineUse::choice},
    {MenuRole::quit_yes, menus::quit, 1, LineUse::choice},
    {MenuRole::custom_quob_count, menus::options, 1, LineUse::option},
    {MenuRole::jump_rate, menus::options, 2, LineUse::option},
    {MenuRole::gravity, menus::options, 3, LineUse::option},
    {MenuRole::restore_defaults, menus::options, 5, LineUse::choice},
    {MenuRole::apply_options, menus::options, 6, LineUse::choice},
    {MenuRole::trial_home_target, menus::time_trial, 1, LineUse::option},
    {MenuRole::trial_difficulty, menus::time_trial, 2, LineUse::option},
    {MenuRole::trial_seconds, menus::time_trial, 3, LineUse::option},
    {MenuRole::trial_work_out, menus::time_trial, 4, LineUse::choice},
    {MenuRole::trial_start, menus::time_trial, 5, LineUse::choice},
    {MenuRole::begin_waves, menus::waves, 1, LineUse::choice},
    {MenuRole::carry_on, menus::outcome, 5, LineUse::choice},
    {MenuRole::briefing_code, menus::briefing, 5, LineUse::written},
    {MenuRole::briefing_start, menus::briefing, 6, LineUse::written},
    {MenuRole::code_digit_1, menus::wave_code, 1, LineUse::option},
    {MenuRole::code_digit_2, menus::wave_code, 2, LineUse::option},
    {MenuRole::code_digit_3, menus::wave_code, 3, LineUse::option},
    {MenuRole::code_digit_4, menus::wave_code, 4, LineUse::option},
    {MenuRole::use_code, menus::wave_code, 5, LineUse::choice},
};

// The line of a role.
constexpr const MenuLine& menu_line(MenuRole role) {
  for (const MenuLine& l : kMenuRoles)
    if (l.role == role) return l;
  return kMenuRoles[0];  // every role has its line: see the static_assert below
}

constexpr bool every_role_has_its_line() {
  for (int r = 0; r <= static_cast<int>(MenuRole::use_code); ++r) {
    bool found = false;
    for (const MenuLine& l : kMenuRoles) found = found || l.role == static_cast<MenuRole>(r);
    if (!found) return false;
  }
  return true;
}
static_assert(every_role_has_its_line());

// What "Restore defaults" writes into the options lines, and the range
// each line steps in; the shipped menu file starts with the same values
// and steps in the same ranges (the data test holds it to them).
struct OptionDefault {
  MenuRole role;
  int16_t value;
  int16_t lowest, highest;
};
constexpr OptionDefault kOptionDefaults[] = {
    {MenuRole::custom_quob_count, 25, 1, 99},
    {MenuRole::jump_rate, 7, 1, 14},
    {MenuRole::gravity, 10, 1, 30},
};

// The values of the options lines as Apply takes them, in the order of
// kOptionDefaults: the custom challenge size, the jump rate, the gravity.
using OptionValues = std::array<int16_t, std::size(kOptionDefaults)>;

// Each value within its line's range.
constexpr bool options_in_range(const OptionValues& v) {
  for (size_t i = 0; i < v.size(); ++i)
    if (v[i] < kOptionDefaults[i].lowest || v[i] > kOptionDefaults[i].highest) return false;
  return true;
}

// Blocks of lines whose text the game writes, so the file gives them only
// their colours (as "ITEMk=" with no text).
struct WrittenLines {
  int16_t menu, first, last;
};
constexpr WrittenLines kWrittenLines[] = {
    {menus::outcome, 0, 4},      // how the wave ended
    {menus::briefing, 0, 6},     // title, the wave's text, its code, its start line
    {menus::high_scores, 1, 9},  // the nine best wave scores
};

}  // namespace quobs
