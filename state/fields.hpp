// The names of the shared game state's variables and of the fields of the
// playfield's records, as the state log of a headless run writes them. The
// log's names and order are a public interface. A variable added to the
// state takes two edits, its struct and its line here; for a variable of
// Session, Rules or Catcher the build fails without the second. Once listed, the log
// writes it and the soak test checks it (every float finite, every state
// one of its enumerators).
#pragma once

#include <cstddef>
#include <tuple>
#include <type_traits>

#include "state/game.hpp"

namespace quobs {

// One variable of the shared state: its name in the state log, the part
// of the Game that holds it and its member there.
template <class Part, class T>
struct Field {
  using part_type = Part;
  const char* name;
  Part Game::*part;
  T Part::*member;
};
template <class Part, class T>
Field(const char*, Part Game::*, T Part::*) -> Field<Part, T>;

// Every variable of the shared state, in the order of the state log.
inline constexpr auto kSharedState = std::tuple{
    Field{"game_mode", &Game::session, &Session::game_mode},
    Field{"resume_mode", &Game::session, &Session::resume_mode},
    Field{"menu_id", &Game::menu, &MenuState::menu_id},
    Field{"menu_item", &Game::menu, &MenuState::menu_item},
    Field{"chosen_item", &Game::menu, &MenuState::chosen_item},
    Field{"quit_state", &Game::session, &Session::quit_state},
    Field{"saved_count", &Game::session, &Session::saved_count},
    Field{"jumped_count", &Game::session, &Session::jumped_count},
    Field{"quob_limit", &Game::session, &Session::quob_limit},
    Field{"home_target", &Game::session, &Session::home_target},
    Field{"time_limit", &Game::session, &Session::time_limit},
    Field{"score", &Game::session, &Session::score},
    Field{"gravity", &Game::rules, &Rules::gravity},
    Field{"jump_interval", &Game::rules, &Rules::jump_interval},
    Field{"frame_rate", &Game::session, &Session::frame_rate},
    Field{"catcher_x", &Game::catcher, &Catcher::catcher_x},
    Field{"catcher_y", &Game::catcher, &Catcher::catcher_y},
    Field{"catcher_vy", &Game::catcher, &Catcher::catcher_vy},
    Field{"ground_line", &Game::catcher, &Catcher::ground_line},
    Field{"last_catcher_move", &Game::catcher, &Catcher::last_catcher_move},
    Field{"catcher_frame", &Game::catcher, &Catcher::catcher_frame},
    Field{"catcher_target_x", &Game::catcher, &Catcher::catcher_target_x},
    Field{"attract_target_x", &Game::catcher, &Catcher::attract_target_x},
    Field{"finish_phase", &Game::session, &Session::finish_phase},
    Field{"wave_outcome", &Game::session, &Session::wave_outcome},
    Field{"menu_armed", &Game::menu, &MenuState::menu_armed},
    Field{"menu_lock_time", &Game::menu, &MenuState::menu_lock_time},
    Field{"timer_start", &Game::session, &Session::timer_start},
    Field{"elapsed_time", &Game::session, &Session::elapsed_time},
    Field{"paused_elapsed", &Game::session, &Session::paused_elapsed},
    Field{"summon_time", &Game::session, &Session::summon_time},
    Field{"current_wave", &Game::session, &Session::current_wave},
    Field{"wave_start_score", &Game::session, &Session::wave_start_score},
    Field{"custom_quob_count", &Game::session, &Session::custom_quob_count},
    Field{"seconds_per_quob", &Game::session, &Session::seconds_per_quob},
    Field{"mouse_x", &Game::input, &Input::mouse_x},
    Field{"mouse_y", &Game::input, &Input::mouse_y},
    Field{"mouse_buttons", &Game::input, &Input::mouse_buttons},
    Field{"key_pressed", &Game::input, &Input::key_pressed},
    Field{"survival_percent", &Game::session, &Session::survival_percent},
};

// Calls visit(name, variable) for every variable of the shared state, in
// the order of the state log. G is Game or const Game.
template <class G, class Visit>
void visit_shared_state(G& g, Visit&& visit) {
  std::apply([&](const auto&... f) { (visit(f.name, (g.*f.part).*f.member), ...); }, kSharedState);
}

namespace fields_check {

// Converts to anything: counts how many initialisers an aggregate takes.
struct AnyValue {
  template <class T>
  constexpr operator T() const noexcept {
    return T{};
  }
};

template <class T, class... Taken>
constexpr size_t member_count() {
  if constexpr (requires { T{Taken{}..., AnyValue{}}; })
    return member_count<T, Taken..., AnyValue>();
  else
    return sizeof...(Taken);
}

// How many listed variables live in Part, and whether any is listed twice.
template <class Part>
constexpr size_t listed_in() {
  return std::apply(
      [](const auto&... f) {
        return (
            size_t{0} + ... +
            (std::is_same_v<typename std::remove_cvref_t<decltype(f)>::part_type, Part> ? 1 : 0));
      },
      kSharedState);
}

constexpr bool none_listed_twice() {
  auto count_of = [](const auto& x) {
    return std::apply(
        [&x](const auto&... f) {
          auto same = [&x](const auto& y) {
            if constexpr (std::is_same_v<decltype(x), decltype(y)>)
              return x.part == y.part && x.member == y.member;
            else
              return false;
          };
          return (size_t{0} + ... + (same(f) ? 1 : 0));
        },
        kSharedState);
  };
  return std::apply([&](const auto&... f) { return ((count_of(f) == 1) && ...); }, kSharedState);
}

}  // namespace fields_check

// The state log holds every variable of these parts: one added to the
// struct without its line above stops the build.
static_assert(fields_check::listed_in<Session>() == fields_check::member_count<Session>(),
              "a Session variable is missing from kSharedState");
static_assert(fields_check::listed_in<Rules>() == fields_check::member_count<Rules>(),
              "a Rules variable is missing from kSharedState");
static_assert(fields_check::listed_in<Catcher>() == fields_check::member_count<Catcher>(),
              "a Catcher variable is missing from kSharedState");
static_assert(fields_check::none_listed_twice(), "a variable is listed twice in kSharedState");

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
