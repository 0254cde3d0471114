// The names of the shared game state's variables and of the fields of the
// playfield's records, as the state log of a headless run writes them. The
// log's names and order are a public interface. A variable added to the
// state takes two edits, its struct and its line here; nothing notices a
// variable left out of this list. Once listed, the log writes it and the
// soak test checks it (every float finite, every state one of its
// enumerators).
#pragma once

#include "state/game.hpp"

namespace quobs {

// Calls visit(name, variable) for every variable of the shared state, in
// the order of the state log. G is Game or const Game.
template <class G, class Visit>
void visit_shared_state(G& g, Visit&& visit) {
  visit("game_mode", g.session.game_mode);
  visit("resume_mode", g.session.resume_mode);
  visit("menu_id", g.menu.menu_id);
  visit("menu_item", g.menu.menu_item);
  visit("chosen_item", g.menu.chosen_item);
  visit("quit_state", g.session.quit_state);
  visit("saved_count", g.session.saved_count);
  visit("jumped_count", g.session.jumped_count);
  visit("quob_limit", g.session.quob_limit);
  visit("home_target", g.session.home_target);
  visit("time_limit", g.session.time_limit);
  visit("score", g.session.score);
  visit("gravity", g.rules.gravity);
  visit("jump_interval", g.rules.jump_interval);
  visit("frame_rate", g.session.frame_rate);
  visit("catcher_x", g.catcher.catcher_x);
  visit("catcher_y", g.catcher.catcher_y);
  visit("catcher_vy", g.catcher.catcher_vy);
  visit("ground_line", g.catcher.ground_line);
  visit("last_catcher_move", g.catcher.last_catcher_move);
  visit("catcher_frame", g.catcher.catcher_frame);
  visit("catcher_target_x", g.catcher.catcher_target_x);
  visit("attract_target_x", g.catcher.attract_target_x);
  visit("finish_phase", g.session.finish_phase);
  visit("wave_outcome", g.session.wave_outcome);
  visit("menu_armed", g.menu.menu_armed);
  visit("menu_lock_time", g.menu.menu_lock_time);
  visit("timer_start", g.session.timer_start);
  visit("elapsed_time", g.session.elapsed_time);
  visit("paused_elapsed", g.session.paused_elapsed);
  visit("summon_time", g.session.summon_time);
  visit("current_wave", g.session.current_wave);
  visit("wave_start_score", g.session.wave_start_score);
  visit("custom_quob_count", g.session.custom_quob_count);
  visit("seconds_per_quob", g.session.seconds_per_quob);
  visit("mouse_x", g.input.mouse_x);
  visit("mouse_y", g.input.mouse_y);
  visit("mouse_buttons", g.input.mouse_buttons);
  visit("key_pressed", g.input.key_pressed);
  visit("survival_percent", g.session.survival_percent);
}

// The fields of each record, in the order of the state log.
template <class Q, class Visit>
void visit_quob(Q& q, Visit&& visit) {
  visit("x", q.x);
  visit("y", q.y);
  visit("look", q.look);
  visit("vx", q.vx);
  visit("vy", q.vy);
  visit("spin", q.spin);
  visit("angle", q.angle);
  visit("active", q.active);
}

template <class D, class Visit>
void visit_drifter(D& d, Visit&& visit) {
  visit("x", d.x);
  visit("y", d.y);
  visit("dx", d.dx);
  visit("dy", d.dy);
  visit("kind", d.kind);
}

template <class S, class Visit>
void visit_swimmer(S& s, Visit&& visit) {
  visit("x", s.x);
  visit("y", s.y);
  visit("look", s.look);
  visit("phase", s.phase);
}

template <class B, class Visit>
void visit_boat(B& b, Visit&& visit) {
  visit("passenger_count", b.passenger_count);
  visit("state", b.state);
  visit("target_row", b.target_row);
  visit("boarding_timer", b.boarding_timer);
  visit("bob_phase", b.bob_phase);
}

}  // namespace quobs
