// What a menu choice does, starting play once a choice has left the menus,
// and the sequence after the last wave.
#include <string>

#include "engine/blitter.hpp"
#include "engine/data_files.hpp"
#include "engine/mouse.hpp"
#include "engine/palette.hpp"
#include "engine/pictures.hpp"
#include "menus/high_scores.hpp"
#include "menus/menus.hpp"
#include "menus/text.hpp"
#include "menus/waves.hpp"
#include "shell/shell.hpp"
#include "state/menu_roles.hpp"

namespace quobs {
namespace {

constexpr float kMenuLock = 0.5f;

// The line of the role was chosen this pass.
bool chosen(const Game& g, MenuRole role) {
  const MenuLine& l = menu_line(role);
  return g.menu.menu_id == l.menu && g.menu.chosen_item == l.line;
}

int16_t option(const Game& g, MenuRole role) {
  const MenuLine& l = menu_line(role);
  return get_option_value(g.menu.table, l.menu, l.line);
}

void set_option(Game& g, MenuRole role, int16_t value) {
  const MenuLine& l = menu_line(role);
  set_option_value(g.menu.table, l.menu, l.line, value);
}

void free_all_quobs(Game& g) {
  for (Quob& q : g.playfield.quobs.records) q.active = 0;
}

// A held button chooses its line in every pass: the refusal sounds on
// while it is held, and is not queued again while the last one sounds.
void refuse(Game& g, float ticks) { g.pc.tone_unless_sounding(g.refusal_tone, 2000, ticks); }

void set_briefing_title(Game& g, std::string title) {
  g.menu.table.set_text(menus::briefing, 0, std::move(title));
}

void confirm_quit(Game& g) {
  if (!chosen(g, MenuRole::quit_yes)) return;
  // A wave game with points ends through the high-score entry; the quit
  // completes when that menu is left.
  if (g.session.resume_mode == MODE_WAVES && g.session.score != 0) {
    g.menu.menu_id = menus::high_scores;
    g.menu.menu_item = 1;
    enter_high_score(g.pc, g.frame_counter, g.session, g.menu.table);
  }
  g.session.quit_state = QuitState::confirmed;
}

// A wave game's score is never thrown away: before another game takes its
// place, a score that makes the high-score table is entered there as at a
// quit, and the wave game is over. The table is shown instead of the new
// game, and its "Back" leads to the main menu. True when that happened.
bool bank_wave_score(Game& g) {
  if (g.session.resume_mode != MODE_WAVES || g.session.score == 0) return false;
  if (!makes_high_scores(g.pc.dos(), g.session.score)) return false;
  g.menu.menu_id = menus::high_scores;
  g.menu.menu_item = 1;
  enter_high_score(g.pc, g.frame_counter, g.session, g.menu.table);
  g.session.resume_mode = MODE_NONE;
  withdraw_resume(g);
  g.session.score = 0;
  g.session.wave_start_score = 0;
  disarm_menu(g, kMenuLock);
  return true;
}

void look_up_wave_code(Game& g) {
  if (!chosen(g, MenuRole::use_code)) return;
  const int16_t w = find_wave_by_code(
      g.pc.dos(), option(g, MenuRole::code_digit_1), option(g, MenuRole::code_digit_2),
      option(g, MenuRole::code_digit_3), option(g, MenuRole::code_digit_4));
  if (w == 0) {
    refuse(g, 2.5f);
    return;
  }
  if (bank_wave_score(g)) return;
  g.session.current_wave = w;
  load_wave(g, w);
  g.session.score = 0;
  set_briefing_title(g, "This is wave" + number_text(w));
  disarm_menu(g, kMenuLock);
  g.session.wave_outcome = WaveOutcome::none;
}

void begin_waves(Game& g) {
  if (!chosen(g, MenuRole::begin_waves)) return;
  if (bank_wave_score(g)) return;
  g.session.current_wave = 1;
  g.session.score = 0;
  load_wave(g, 1);
  set_briefing_title(g, "Ok. Here's what you do");
  disarm_menu(g, kMenuLock);
  g.session.wave_outcome = WaveOutcome::none;
}

void start_briefed_wave(Game& g) {
  if (!chosen(g, MenuRole::briefing_start)) return;
  if (g.session.current_wave == 1) g.session.score = 0;
  g.session.saved_count = 0;
  g.session.jumped_count = 0;
  free_all_quobs(g);
  g.session.game_mode = MODE_WAVES;
  if (g.session.time_limit != 0) g.session.timer_start = g.pc.clock();
  disarm_menu(g, kMenuLock);
  g.session.wave_outcome = WaveOutcome::none;
}

void go_on_after_wave(Game& g) {
  if (!chosen(g, MenuRole::carry_on)) return;
  if (g.session.wave_outcome != WaveOutcome::lost) {
    // Set before loading, so a wave with its own text block can retitle it.
    set_briefing_title(g, "Next Wave");
    g.session.current_wave = to_int16(g.session.current_wave + 1);
    load_wave(g, g.session.current_wave);
    g.session.wave_start_score = g.session.score;
    if (g.session.quob_limit == -1) game_complete(g);
  } else {
    load_wave(g, g.session.current_wave);
    set_briefing_title(g, "This old level again");
    g.session.score = g.session.wave_start_score;
  }
  disarm_menu(g, kMenuLock);
}

// A game stopped by ESC waits behind the menus. MODE_NONE is no game the
// loop can run, and a wave that has ended keeps MODE_WAVES but is over, won
// or lost.
bool game_held(const Game& g) {
  if (g.session.resume_mode == MODE_NONE) return false;
  return !(g.session.resume_mode == MODE_WAVES && g.session.wave_outcome != WaveOutcome::none);
}

void main_menu_choices(Game& g) {
  if (chosen(g, MenuRole::practise) && !bank_wave_score(g)) g.session.game_mode = MODE_PRACTISE;
  if (chosen(g, MenuRole::resume) && g.menu.resume_available && game_held(g)) {
    g.session.game_mode = g.session.resume_mode;
  }
}

void start_challenge(Game& g) {
  // Any line of the challenge menu starts one; the four sizes set the limit.
  if (g.menu.menu_id != menus::challenge || g.menu.chosen_item == 0) return;
  if (bank_wave_score(g)) return;
  g.session.game_mode = MODE_CHALLENGE;
  g.session.saved_count = 0;
  g.session.jumped_count = 0;
  if (chosen(g, MenuRole::challenge_15)) g.session.quob_limit = 15;
  if (chosen(g, MenuRole::challenge_30)) g.session.quob_limit = 30;
  if (chosen(g, MenuRole::challenge_50)) g.session.quob_limit = 50;
  if (chosen(g, MenuRole::challenge_custom)) g.session.quob_limit = g.session.custom_quob_count;
  if (g.session.quob_limit == 0) g.session.quob_limit = option(g, MenuRole::custom_quob_count);
}

void options_choices(Game& g) {
  if (chosen(g, MenuRole::restore_defaults)) {
    for (const OptionDefault& d : kOptionDefaults) set_option(g, d.role, d.value);
  }
  if (chosen(g, MenuRole::apply_options)) {
    // The wave file's physics stay in force while a wave game can be
    // resumed.
    if (g.session.resume_mode == MODE_WAVES && game_held(g)) {
      refuse(g, 2);
      return;
    }
    take_options(g);
    g.applied_options = option_values(g);
  }
}

void time_trial_choices(Game& g) {
  if (chosen(g, MenuRole::trial_work_out)) {
    g.session.home_target = option(g, MenuRole::trial_home_target);
    switch (option(g, MenuRole::trial_difficulty)) {
      case 1:
        g.session.seconds_per_quob = 6;
        break;
      case 2:
        g.session.seconds_per_quob = 4;
        break;
      case 3:
        g.session.seconds_per_quob = 3;
        break;
      default:
        break;
    }
    set_option(g, MenuRole::trial_seconds,
               to_int16(g.session.seconds_per_quob * g.session.home_target));
  }
  if (chosen(g, MenuRole::trial_start)) {
    if (bank_wave_score(g)) return;
    g.session.home_target = option(g, MenuRole::trial_home_target);
    g.session.time_limit = option(g, MenuRole::trial_seconds);
    g.session.game_mode = MODE_TIME_TRIAL;
  }
}

}  // namespace

void take_options(Game& g) {
  g.session.custom_quob_count = option(g, MenuRole::custom_quob_count);
  g.rules.jump_interval = Rules::interval_of(option(g, MenuRole::jump_rate));
  g.rules.gravity = Rules::gravity_of(option(g, MenuRole::gravity));
}

OptionValues option_values(const Game& g) {
  OptionValues v{};
  for (size_t i = 0; i < v.size(); ++i) v[i] = option(g, kOptionDefaults[i].role);
  return v;
}

bool restore_options(Game& g, const OptionValues& v) {
  for (size_t i = 0; i < v.size(); ++i) {
    const MenuLine& l = menu_line(kOptionDefaults[i].role);
    const LineParts& parts = g.menu.table.line(l.menu, l.line);
    if (v[i] < parts.min.get() || v[i] > parts.max.get()) return false;
  }
  for (size_t i = 0; i < v.size(); ++i) set_option(g, kOptionDefaults[i].role, v[i]);
  take_options(g);
  return true;
}

void disarm_menu(Game& g, float seconds) { disarm(g.menu, g.pc.clock() + seconds); }

// Each test sees what the earlier ones left, so an action that switches
// menus keeps the later tests for the old menu from firing.
void menu_actions(Game& g) {
  confirm_quit(g);
  // Runs in every menu pass: a confirmed quit ends the loop as soon as the
  // high-score menu is not shown.
  if (g.session.quit_state == QuitState::confirmed && g.menu.menu_id != menus::high_scores)
    g.session.quit_state = QuitState::leave_loop;
  look_up_wave_code(g);
  begin_waves(g);
  start_briefed_wave(g);
  go_on_after_wave(g);
  main_menu_choices(g);
  start_challenge(g);
  options_choices(g);
  time_trial_choices(g);
}

void start_play(Game& g) {
  g.menu.resume_available = true;
  const bool resumed = chosen(g, MenuRole::resume);
  // A held timed game's clock goes on from where ESC stopped it.
  if (resumed &&
      (g.session.resume_mode == MODE_TIME_TRIAL || g.session.resume_mode == MODE_WAVES)) {
    g.session.timer_start = g.pc.clock() - g.session.paused_elapsed;
  }
  if (g.session.game_mode == MODE_TIME_TRIAL && !resumed) {
    g.session.saved_count = 0;
    g.session.score = 0;
    intro_loop(g, "Press any key to start the Time Trials!");
    // The trial's clock starts with the key, not with the choice.
    g.session.timer_start = g.pc.clock();
  }
  if (g.session.game_mode == MODE_CHALLENGE && !resumed) {
    g.session.score = 0;
    g.session.jumped_count = 0;
    free_all_quobs(g);
    intro_loop(g, "Press any key for The Quob Challenge!");
  }
}

void intro_loop(Game& g, std::string_view message) {
  const int16_t x = to_int16(160 - 4 * static_cast<int32_t>(message.size()));
  int16_t n = 32;
  // The press that chose the game in the menu must be let go before a
  // click counts here.
  ClickWatch click(g.pc);
  for (;;) {
    ++n;
    if (n > 63) n = 32;
    g.pc.tone(static_cast<float>(n) * 10.0f, 0.1f);
    draw_text(g.pc.vram, x, 20, message, n);
    wait_retrace(g.pc, 1);
    if (poll_for_press(g.pc, Accept{.keys = true})) return;
    if (click.clicked(g.pc)) return;
  }
}

void game_complete(Game& g) {
  end_game_at_main_menu(g);
  g.session.finish_phase = FinishPhase::playing;
  g.menu.menu_id = menus::high_scores;
  g.menu.menu_item = 1;
  copy_frame(g.pc.vram, *g.back_buffer);
  closing_wipe(g.pc, 160, 100, 200);
  copy_frame(*g.back_buffer, g.pc.vram);
  load_palette(g.pc, data_files::palette);
  enter_high_score(g.pc, g.frame_counter, g.session, g.menu.table);
  g.session.score = 0;
  g.session.wave_start_score = 0;
}

void apply_wave(Game& g, const WaveSpec& w) {
  if (w.found) {
    g.session.time_limit = 0;
    g.session.home_target = 0;
    g.session.quob_limit = 0;
    g.rules = Rules{};
  }
  if (w.home_target) g.session.home_target = *w.home_target;
  if (w.time_limit) g.session.time_limit = *w.time_limit;
  if (w.quob_limit) g.session.quob_limit = *w.quob_limit;
  if (w.gravity) g.rules.gravity = *w.gravity;
  if (w.jump_interval) g.rules.jump_interval = *w.jump_interval;
  for (int16_t backdrop : w.backdrops) load_backdrop(g.pc, *g.background_buffer, backdrop);
  if (w.opens_briefing) {
    g.menu.menu_id = menus::briefing;
    g.menu.menu_item = 1;
  }
  for (const WaveSpec::BriefingLine& l : w.briefing) {
    g.menu.table.set_text(menus::briefing, l.line, l.text);
    if (!l.origin.empty()) g.menu.table.set_origin(menus::briefing, l.line, l.origin);
  }
  if (!w.found) g.session.quob_limit = -1;
}

void load_wave(Game& g, int16_t n) { apply_wave(g, read_wave(g.pc.dos(), n)); }

}  // namespace quobs
