// The game: the emulated PC and the random numbers, and the shared game
// state in parts that each hold what belongs together (where each part
// lives and who writes it: docs/state.md).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "engine/frame.hpp"
#include "engine/numbers.hpp"
#include "engine/palette.hpp"
#include "engine/table.hpp"
#include "pc/pc.hpp"
#include "state/frame_counter.hpp"
#include "state/menu_roles.hpp"
#include "state/menu_table.hpp"
#include "state/playfield.hpp"
#include "state/session.hpp"

namespace quobs {

// State of the results countdown and the heads-up display.
struct OutcomeState {
  float results_start = 0;
  int16_t fade_tick = 0;
  int16_t seconds_left = 0;
  int16_t last_seconds_left = 0;
  std::string survival_comment;
};

struct Game {
  explicit Game(pc::Pc& machine) : pc(machine) {}
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

  pc::Pc& pc;
  Rng rng;

  // ---- the shared game state, by what belongs together -------------------
  Session session;
  Rules rules;
  Catcher catcher;
  Input input;
  MenuState menu;
  Playfield playfield;
  ImageTables images;
  // The off-screen frames, made at start-up and released at shutdown.
  std::unique_ptr<Frame> back_buffer;
  std::unique_ptr<Frame> background_buffer;

  // ---- state the subsystems keep for themselves --------------------------
  OutcomeState outcome;
  FrameCounter frame_counter;
  PaletteCache palette_cache;
  // The refusal tone queued last (a wrong wave code, Apply refused).
  pc::ToneSlot refusal_tone;

  // ---- what whoever runs the game gives it and takes from it -------------
  // The options to start with: set before start-up, which writes them into
  // the options lines and applies them as Apply does (none: the menu file's
  // own values, nothing applied).
  std::optional<OptionValues> start_options;
  // The values an Apply of the options took in force, set by each one that
  // did (a refused one leaves it): a host that keeps the player's options
  // reads it after a pass, and clears it.
  std::optional<OptionValues> applied_options;

  // Passes of the frame loop completed (for whoever runs the game: logs,
  // tests).
  uint32_t passes = 0;
  // Where the error trap writes its one line naming what failed
  // ("zavid: ..."), when set; the error screen itself is not changed.
  std::ostream* error_report = nullptr;
};

}  // namespace quobs
