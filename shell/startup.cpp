// Start-up, shutdown and the error trap around the whole program.
#include <new>
#include <stdexcept>

#include "engine/blitter.hpp"
#include "engine/data_files.hpp"
#include "engine/mouse.hpp"
#include "engine/palette.hpp"
#include "engine/pictures.hpp"
#include "menus/high_scores.hpp"
#include "menus/menus.hpp"
#include "play/rescue.hpp"
#include "shell/shell.hpp"

namespace quobs {
namespace {

constexpr int16_t kGroundLine = 151;

// The key waits of the title and the error screen: a key, or a click for
// a player with a mouse alone (or a finger).
void wait_for_key_or_click(pc::Pc& machine) {
  ClickWatch click(machine);
  while (machine.read_key().empty()) {
    if (click.clicked(machine)) return;
  }
}

void clear_screen(pc::Pc& machine) { machine.vram.fill(0); }

// Sets the DAC to the palette a switch into mode 13h would give, without
// the switch clearing video memory on the way.
void restore_default_palette(pc::Pc& machine) {
  const auto palette = pc::default_vga_palette();
  machine.outb(pc::port::dac_write_index, 0);
  for (uint8_t component : palette) machine.outb(pc::port::dac_data, component);
}

// A line for the player while the game goes on: on standard error, and
// where the host shows such lines (a window's title).
void tell(Game& g, const std::string& line) {
  if (g.error_report != nullptr) {
    *g.error_report << "zavid: " << line << '\n';
    g.error_report->flush();
  }
  g.pc.host().notice(line);
}

void reset_shared_state(Game& g) {
  g.session.game_mode = MODE_MENU;
  g.session.saved_count = 0;
  g.session.jumped_count = 0;
  g.session.finish_phase = FinishPhase::playing;
  g.session.score = 0;
  g.rules = Rules{};
}

}  // namespace

void missing_mouse(Game& g) {
  g.pc.text_print("Mouse Driver needed for quobs!");
  g.pc.text_newline();
  // Like the error screen's wait, one that is stopped ends as a key would.
  // Without a driver there is no mouse to click with.
  try {
    while (g.pc.read_key().empty()) {
    }
  } catch (const pc::StopRun&) {
  }
}

// The random generator is seeded by whoever creates the Game (from the
// clock, or from a fixed seed for a replayable run), so start-up does not
// touch it. The tables and the rest of the state are members of the Game
// and already hold their initial values; the few that the start-up sets
// explicitly are set again here so a reused Game starts the same way.
bool startup(Game& g) {
  reset_shared_state(g);
  load_menus(g.pc.dos(), g.menu, data_files::menus);
  // Options given to start with are in force from the first pass, as if
  // the player had applied them.
  if (g.start_options && !restore_options(g, *g.start_options))
    tell(g, "the options given lie outside the menu file's ranges: its own are used");

  g.back_buffer = std::make_unique<Frame>();
  g.background_buffer = std::make_unique<Frame>();

  // The driver's button count also arms the menus: any count but 0 does,
  // and the state log shows the count until the menus are first disarmed.
  const int16_t mouse_buttons = mouse_reset(g.pc);
  g.menu.menu_armed = mouse_buttons;
  if (mouse_buttons == 0) {
    missing_mouse(g);
    return false;
  }
  mouse_set_limits(g.pc, 0, 0, 640, 200);

  g.pc.set_video_mode(pc::VideoMode::vga13);
  set_all_colours(g.pc, 0, 0, 0);
  // The sheet is decoded into video memory while every colour is black.
  load_image_tables(g.pc, g.images);
  load_backdrop(g.pc, *g.background_buffer, 1);
  if (std::string why = load_high_scores(g.pc.dos(), g.menu.table); !why.empty()) tell(g, why);
  clear_screen(g.pc);

  load_palette(g.pc, data_files::palette);
  load_picture(g.pc, data_files::archive, data_files::title);
  wait_for_key_or_click(g.pc);
  clear_screen(g.pc);

  place_rescue_boat(g.playfield);
  g.catcher.ground_line = kGroundLine;
  g.catcher.catcher_y = g.catcher.ground_line;
  g.session.wave_outcome = WaveOutcome::none;
  return true;
}

void shutdown(Game& g) {
  closing_wipe(g.pc, 160, 100, 200);
  clear_screen(g.pc);
  restore_default_palette(g.pc);
  g.back_buffer.reset();
  g.background_buffer.reset();
  discard_empty_high_scores(g);
  clear_screen(g.pc);
}

void discard_empty_high_scores(Game& g) {
  // Reading the table at start-up creates an empty file when there was
  // none; remove it again when no score was ever written into it. A file
  // that has gone missing meanwhile is simply left alone, and so is one
  // the player links to.
  g.pc.dos().discard_saved_if_empty(data_files::high_scores);
}

void error_screen(Game& g, int16_t number) {
  pc::Pc& machine = g.pc;
  machine.set_video_mode(pc::VideoMode::text80);
  machine.text_set_colour(15);
  machine.text_print("An error has occured in ZAVID.EXE! ");
  machine.text_newline();
  machine.text_set_colour(7);
  machine.text_newline();
  for (const char* line : {"Please would you be so kind as to email us and tell",
                           "of the nasty error. Please tell us the error code and how",
                           "you got the error. Thanks.", "Oh and, sorry about the error."}) {
    machine.text_print(line);
    machine.text_newline();
  }
  machine.text_set_colour(2);
  machine.text_print("Error code:" + number_text(number) + " ");
  machine.text_newline();
  machine.text_set_colour(7);
  wait_for_key_or_click(machine);
}

namespace {

// The error trap: one line naming what failed for whoever reads standard
// error, then the error screen.
void trap(Game& g, int16_t number, const std::string& what) {
  tell(g, what.empty() ? "error" + number_text(number) : what);
  // Being stopped here (the window closed) ends the wait as a key would:
  // nothing more runs, no shutdown step in particular.
  try {
    error_screen(g, number);
  } catch (const pc::StopRun&) {
  }
}

}  // namespace

int run_program(Game& g, const PassHook& after_pass) {
  try {
    // A start-up without a mouse driver has shown its message and ends here.
    if (!startup(g)) return kNoMouseStatus;
    frame_loop(g, after_pass);
    shutdown(g);
    return 0;
  } catch (const pc::DosError& e) {
    trap(g, e.number, e.message());
  } catch (const std::bad_alloc&) {
    trap(g, pc::err::out_of_memory, "out of memory");
  } catch (const std::length_error&) {
    trap(g, pc::err::out_of_string_space, "out of string space");
  }
  return kErrorScreenStatus;
}

int run_program_in_window(Game& g, const PassHook& after_pass) {
  try {
    return run_program(g, after_pass);
  } catch (const pc::StopRun&) {
    // The window was closed while the game ran: the player is done, so
    // tidy up as a quit would, but without the closing wipe.
    try {
      discard_empty_high_scores(g);
    } catch (const pc::DosError&) {
    }
    return 0;
  }
}

}  // namespace quobs
