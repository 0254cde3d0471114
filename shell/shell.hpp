// The game shell: start-up, the frame loop, the menu actions, the end of
// every game, and shutdown.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "menus/menus.hpp"
#include "menus/waves.hpp"
#include "state/game.hpp"

namespace quobs {

// The parts of the game the menu engine draws and sounds with.
inline MenuScreen menu_screen(Game& g) { return {g.pc, g.refusal_tone, g.images, *g.back_buffer}; }

// Called by whoever runs the game (the headless runner, a host, a test) at
// the end of every pass of the frame loop.
using PassHook = std::function<void(Game&)>;

// The exit statuses of run_program besides 0, a normal end.
constexpr int kErrorScreenStatus = 1;  // the error screen was shown
constexpr int kNoMouseStatus = 3;      // the game refused to start without a mouse driver

// The whole program: start-up, the frame loop and shutdown, with the error
// trap around them. Returns the exit status: 0 after a normal end, else one
// of the two above. StopRun
// from a host passes through, except in the error screen's key wait,
// which it ends as a key would.
int run_program(Game& g, const PassHook& after_pass = {});
// run_program for a window: closing it (StopRun) while the game runs ends
// the game as quitting would, without the closing wipe; the high-score
// file is tidied and 0 returned.
int run_program_in_window(Game& g, const PassHook& after_pass = {});

// Up to and including parking the boat; false when it refused to start
// for want of a mouse driver (the refusal has been shown).
bool startup(Game& g);
void frame_loop(Game& g, const PassHook& after_pass = {});  // until QuitState::leave_loop
void frame_pass(Game& g);                                   // one pass of the loop
void read_mouse(Game& g);  // mouse_x, mouse_y and mouse_buttons from the driver
void shutdown(Game& g);
// The shutdown step that deletes the high-score file while it is empty.
void discard_empty_high_scores(Game& g);
void error_screen(Game& g, int16_t number);
// Start-up refusal without a mouse driver.
void missing_mouse(Game& g);

// Finish tests and the results step (outcome.cpp).
void finish_tests(Game& g);
void results_screen(Game& g);
// The heads-up display over the back buffer (hud.cpp): the score, and the
// counts and time left of the round; the last ten seconds tick.
void draw_hud(Game& g);
// Lines 0..4 of the outcome menu and the switch to it.
void end_wave(Game& g, bool won, const std::array<std::string, 5>& lines);
void end_game_at_main_menu(Game& g);
// Clears resume_available: the resume line has no game to carry on (and
// is drawn dimmed).
void withdraw_resume(Game& g);

// A wave as the wave file gives it: its limits and rules (from the
// defaults), its backdrop, and its briefing menu.
void apply_wave(Game& g, const WaveSpec& w);
// apply_wave of wave `n` of the wave file; quob_limit -1 when the file has
// no such wave.
void load_wave(Game& g, int16_t n);

// What a successful Apply of the options does: the custom challenge size,
// the launch interval and gravity taken from the options lines.
void take_options(Game& g);
// The options lines' values, in the order of kOptionDefaults.
OptionValues option_values(const Game& g);
// Writes `v` into the options lines and takes them as Apply does. False,
// and nothing changed, when a value lies outside its line's range in the
// menu file read.
bool restore_options(Game& g, const OptionValues& v);

// Menu actions for chosen_item, then starting play when they left the menus.
void menu_actions(Game& g);
void start_play(Game& g);
void intro_loop(Game& g, std::string_view message);
void game_complete(Game& g);
// Holds clicks off the menus for `seconds` from now (and the re-arm delay
// after that).
void disarm_menu(Game& g, float seconds);

}  // namespace quobs
