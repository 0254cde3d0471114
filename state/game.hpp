// The shared game state: every variable and table that the subsystems
// read and write, in one plain struct that each operation is handed.
#pragma once

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

#include "state/menu_table.hpp"
#include "pc/pc.hpp"
#include "platform/frame.hpp"
#include "platform/numbers.hpp"
#include "platform/palette.hpp"
#include "platform/table.hpp"
#include "state/playfield.hpp"

namespace quobs {

constexpr int16_t MODE_MENU = 1;
constexpr int16_t MODE_PRACTISE = 2;
constexpr int16_t MODE_CHALLENGE = 3;
constexpr int16_t MODE_TIME_TRIAL = 4;
constexpr int16_t MODE_WAVES = 5;

// State of the results countdown and the heads-up display.
struct OutcomeState {
  float results_start = 0;
  int16_t fade_tick = 0;
  int16_t seconds_left = 0;
  int16_t last_seconds_left = 0;
  std::string survival_comment;
};

// State the menu engine keeps between calls.
struct MenuEngineState {
  int16_t last_line = 0;
  int16_t counted_menu = 0;
  int16_t menu_recount = 0;
  int16_t decoration_angle = 0;
  // The menu shown at the last call; 0 before the first and after a pass
  // that did not show the menus.
  int16_t shown_menu = 0;
  // 1 once the left button has been up at some pass since the last menu
  // action or switch of menu: following a link or choosing a line needs
  // it, so a button held through a menu change never chooses in the new
  // menu.
  int16_t fresh_press = 0;
};

// The frame-rate counter.
struct FrameCounter {
  int16_t count = 0;
  float second_start = 0;
  int16_t started = 0;
};

struct Game {
  explicit Game(pc::Pc& machine) : pc(machine) {}
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  pc::Pc& pc;
  Rng rng;
  // One random number in [0, 1).
  float random() { return rng.next(); }

  // ---- shared game state ----------------------------------------------
  int16_t game_mode = MODE_MENU;
  int16_t resume_mode = 0;
  int16_t menu_id = 1;
  int16_t menu_item = 1;
  int16_t chosen_item = 0;
  int16_t quit_state = 0;  // 0 running, 2 quit confirmed, 1 leave the loop
  int16_t saved_count = 0;
  int16_t jumped_count = 0;
  int16_t quob_limit = 0;
  int16_t home_target = 0;
  int16_t time_limit = 0;
  int32_t score = 0;
  float gravity = 0.1f;
  float jump_interval = 3.5f;
  int16_t frame_rate = 0;
  int16_t catcher_x = 0;
  int16_t catcher_y = 151;
  int16_t catcher_vy = 0;
  int16_t ground_line = 151;
  int16_t last_catcher_move = 0;
  int16_t catcher_frame = 0;
  int16_t catcher_target_x = 0;
  int16_t attract_target_x = 0;
  int16_t finish_phase = 0;
  int16_t wave_outcome = -1;
  int16_t menu_armed = 1;
  float menu_lock_time = 0;
  float timer_start = 0;
  float elapsed_time = 0;
  float paused_elapsed = 0;
  float summon_time = 0;
  int16_t current_wave = 0;
  int32_t wave_start_score = 0;
  int16_t custom_quob_count = 0;
  int16_t seconds_per_quob = 0;
  int16_t mouse_x = 0, mouse_y = 0, mouse_buttons = 0;
  std::string key_pressed;
  int16_t survival_percent = 0;

  // ---- tables -----------------------------------------------------------
  Table1<Swimmer, kSwimmerRows> swimmers;
  Table1<Particle, kParticleRecords> particles;
  Table1<Quob, kQuobRecords> quobs;
  Table1<Drifter, kDrifterSlots> drifters;
  Table1<int16_t, kSeats> seats;
  Boat boat;
  ImageTables images;
  MenuTable menu;
  // The off-screen frames, made at start-up and released at shutdown.
  std::unique_ptr<Frame> back_buffer;
  std::unique_ptr<Frame> background_buffer;

  // ---- state the subsystems keep for themselves --------------------------
  OutcomeState outcome;
  MenuEngineState menu_engine;
  FrameCounter frame_counter;
  PaletteCache palette_cache;
  // The refusal tone queued last (a wrong wave code, Apply refused).
  pc::ToneSlot refusal_tone;

  // Passes of the frame loop completed (for whoever runs the game: logs,
  // tests).
  uint32_t passes = 0;
  // Where the error trap writes its one line naming what failed
  // ("zavid: ..."), when set; the error screen itself is not changed.
  std::ostream* error_report = nullptr;
};

// The playfield moves in this pass: in play, with no game held, with a
// held practise game, or with the quobs left over from a finished wave.
bool playfield_live(const Game& g);

}  // namespace quobs
