// The frame loop: one pass composes a picture, shows it at the retrace and
// handles ESC. Menus and every kind of play run through the same pass.
#include "frontend/menus.hpp"
#include "frontend/text.hpp"
#include "platform/blitter.hpp"
#include "platform/mouse.hpp"
#include "play/effects.hpp"
#include "play/playfield.hpp"
#include "play/quobs.hpp"
#include "shell/shell.hpp"

namespace quobs {
namespace {

constexpr int16_t kAttractStep = 8;
constexpr int16_t kPointerImage = 9;
constexpr char kEscape = 27;

// In play the catcher jumps to the mouse; in the menus it steers itself
// towards attract_target_x at most 8 pixels a pass, and stands still while
// a challenge is held so that the frozen scene stays as it was.
int16_t catcher_target(const Game& g) {
  if (g.game_mode != MODE_MENU) return g.mouse_x;
  if (g.resume_mode == MODE_CHALLENGE) return g.catcher_x;
  if (g.catcher_x < g.attract_target_x - kAttractStep) return to_int16(g.catcher_x + kAttractStep);
  if (g.catcher_x > g.attract_target_x + kAttractStep) return to_int16(g.catcher_x - kAttractStep);
  return g.catcher_x;
}

void move_catcher(Game& g) {
  g.catcher_target_x = catcher_target(g);
  // Dust rises from where the catcher stood before the move.
  if (g.catcher_target_x < g.catcher_x) {
    ++g.catcher_frame;
    emit_catcher_dust(g);
  } else if (g.catcher_target_x > g.catcher_x) {
    --g.catcher_frame;
    emit_catcher_dust(g);
  }
  if (g.catcher_target_x != g.catcher_x) {
    g.last_catcher_move = to_int16(g.catcher_target_x - g.catcher_x);
  }
  g.catcher_x = g.catcher_target_x;
  if (g.catcher_frame > 4) g.catcher_frame = 1;
  if (g.catcher_frame < 1) g.catcher_frame = 4;
}

void hop_catcher(Game& g) {
  g.catcher_y = to_int16(g.catcher_y + g.catcher_vy);
  g.catcher_vy = to_int16(g.catcher_vy + 1);
  if (g.catcher_y > g.ground_line) {
    g.catcher_y = g.ground_line;
    g.catcher_vy = 0;
  }
}

void run_menus(Game& g) {
  g.chosen_item = run_menu(g, g.mouse_y, g.mouse_buttons, g.key_pressed);
  menu_actions(g);
  if (g.game_mode != MODE_MENU) start_play(g);
  put_sprite(g.images.quob_images.at(kPointerImage), g.mouse_x, g.mouse_y, *g.back_buffer);
}

void handle_escape(Game& g) {
  if (g.key_pressed != std::string(1, kEscape)) return;
  // In the menus ESC asks whether to quit, except over the outcome and
  // briefing menus, which must be answered.
  if (g.game_mode == MODE_MENU && g.menu_id != menus::outcome && g.menu_id != menus::briefing) {
    g.menu_id = menus::quit;
    g.menu_item = 1;
  }
  if (g.game_mode == MODE_TIME_TRIAL || (g.game_mode == MODE_WAVES && g.time_limit != 0)) {
    g.paused_elapsed = g.elapsed_time;
  }
  // Holding a game is refused once its end is being dealt with.
  if (g.game_mode != MODE_MENU && g.finish_phase == 0) {
    g.resume_mode = g.game_mode;
    g.menu_id = menus::main;
    g.game_mode = MODE_MENU;
    g.menu_item = 1;
  }
}

}  // namespace

void read_mouse(Game& g) {
  const MouseState m = mouse_read(g.pc);
  g.mouse_x = m.x;
  g.mouse_y = m.y;
  g.mouse_buttons = m.buttons;
}

void frame_pass(Game& g) {
  Frame& back = *g.back_buffer;
  copy_frame(*g.background_buffer, back);
  read_mouse(g);
  move_catcher(g);
  if (playfield_live(g)) update_zavid(g);
  update_particles(g);
  put_sprite(g.images.catcher_images.at(g.catcher_frame), g.catcher_x, g.catcher_y, back);
  playfield_pass(g);
  hop_catcher(g);
  drifter_spawn_chance(g);
  if (playfield_live(g)) launch_triggers(g);
  draw_zavid(g);
  finish_tests(g);
  g.frame_rate = count_frame(g);
  draw_hud(g);
  g.key_pressed = g.pc.read_key();
  if (g.game_mode == MODE_MENU) {
    run_menus(g);
  } else {
    // A button held in play and through the end of a round does not
    // choose in the menu that follows.
    spend_press(g);
  }
  copy_frame(back, g.pc.vram);
  wait_retrace(g.pc, 1);
  handle_escape(g);
}

void frame_loop(Game& g, const PassHook& after_pass) {
  do {
    frame_pass(g);
    ++g.passes;
    if (after_pass) after_pass(g);
  } while (g.quit_state != 1);
}

}  // namespace quobs
