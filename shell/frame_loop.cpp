// The frame loop: one pass composes a picture, shows it at the retrace and
// handles ESC. Menus and every kind of play run through the same pass.
#include "engine/blitter.hpp"
#include "engine/mouse.hpp"
#include "menus/menus.hpp"
#include "menus/text.hpp"
#include "pc/keyboard.hpp"
#include "play/catcher.hpp"
#include "play/effects.hpp"
#include "play/pass_order.hpp"
#include "play/quobs.hpp"
#include "shell/shell.hpp"

namespace quobs {
namespace {

constexpr int16_t kPointerImage = 9;

void run_menus(Game& g) {
  const MenuPointer pointer{.x = g.input.mouse_x,
                            .y = g.input.mouse_y,
                            .buttons = g.input.mouse_buttons,
                            .touch = g.input.mouse_touch};
  g.menu.chosen_item = run_menu(g.menu, pointer, g.input.key_pressed, menu_screen(g));
  menu_actions(g);
  if (g.session.game_mode != MODE_MENU) start_play(g);
  // A finger points where it is: no arrow is drawn for it.
  if (!g.input.mouse_touch)
    put_sprite(g.images.quob_images.at(kPointerImage), g.input.mouse_x, g.input.mouse_y,
               *g.back_buffer);
}

void handle_escape(Game& g) {
  if (g.input.key_pressed != pc::key_text(pc::keys::escape)) return;
  // In the menus ESC asks whether to quit, except over the outcome and
  // briefing menus, which must be answered.
  if (g.session.game_mode == MODE_MENU && g.menu.menu_id != menus::outcome &&
      g.menu.menu_id != menus::briefing) {
    g.menu.menu_id = menus::quit;
    g.menu.menu_item = 1;
  }
  if (g.session.game_mode == MODE_TIME_TRIAL ||
      (g.session.game_mode == MODE_WAVES && g.session.time_limit != 0)) {
    g.session.paused_elapsed = g.session.elapsed_time;
  }
  // Holding a game is refused once its end is being dealt with.
  if (g.session.game_mode != MODE_MENU && g.session.finish_phase == FinishPhase::playing) {
    g.session.resume_mode = g.session.game_mode;
    g.menu.menu_id = menus::main;
    g.session.game_mode = MODE_MENU;
    g.menu.menu_item = 1;
  }
}

}  // namespace

void read_mouse(Game& g) {
  const MouseState m = mouse_read(g.pc);
  g.input.mouse_x = m.x;
  g.input.mouse_y = m.y;
  g.input.mouse_buttons = m.buttons;
  g.input.mouse_touch = m.touch;
}

void frame_pass(Game& g) {
  Frame& back = *g.back_buffer;
  copy_frame(*g.background_buffer, back);
  read_mouse(g);
  move_catcher(g.catcher, g.playfield, g.rng, g.session, g.input);
  if (playfield_live(g.session))
    update_quobs(g.playfield, g.rng, g.session, g.catcher, g.rules, g.pc);
  move_and_plot_particles(g.playfield, back);
  put_sprite(g.images.catcher_images.at(g.catcher.catcher_frame), g.catcher.catcher_x,
             g.catcher.catcher_y, back);
  step_and_draw_playfield(g.playfield, g.session.frame_rate, g.images, *g.background_buffer, back);
  hop_catcher(g.catcher);
  drifter_spawn_chance(g.playfield, g.rng, g.session);
  if (playfield_live(g.session))
    launch_triggers(g.playfield, g.rng, g.session, g.rules, g.input, g.pc.clock());
  draw_quobs(g.playfield, g.images, back);
  finish_tests(g);
  count_frame(g.pc, g.frame_counter, g.session);
  draw_hud(g);
  g.input.key_pressed = g.pc.read_key();
  if (g.session.game_mode == MODE_MENU) {
    run_menus(g);
  } else {
    // A button held in play and through the end of a round does not
    // choose in the menu that follows.
    spend_press(g.menu);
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
  } while (g.session.quit_state != QuitState::leave_loop);
}

}  // namespace quobs
