// The game under way: its mode and the mode held behind the menus, its
// counts, score and clocks; the rules it plays by; the catcher; and the
// input read this pass.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>

#include "state/enum_number.hpp"

namespace quobs {

// The frame loop's modes: game_mode, and resume_mode (MODE_NONE when no
// game is held behind the menus). The state log writes their numbers.
enum Mode : int16_t {
  MODE_NONE = 0,
  MODE_MENU = 1,  // the menus over the self-playing scene
  MODE_PRACTISE = 2,
  MODE_CHALLENGE = 3,
  MODE_TIME_TRIAL = 4,
  MODE_WAVES = 5,
};

// Practise and the menus' scene count no score; the other modes do.
constexpr bool keeps_score(Mode m) {
  return m == MODE_CHALLENGE || m == MODE_TIME_TRIAL || m == MODE_WAVES;
}
// A challenge, time trial or wave held behind the menus stands still
// there; a held practise game (like the menus' own scene) plays on.
constexpr bool freezes_when_held(Mode m) { return keeps_score(m); }

// Whether the frame loop goes on: a quit confirmed in the quit menu waits
// while the high-score menu is shown, then the loop is left.
enum class QuitState : int16_t { running = 0, leave_loop = 1, confirmed = 2 };

// How far a limited game is towards its end: playing, no quob left (the
// finish tests end the game), or a challenge's results countdown.
enum class FinishPhase : int16_t { playing = 0, no_quob_left = 1, results_countdown = 2 };

// How the last wave ended; none while no wave has ended (or one is under
// way).
enum class WaveOutcome : int16_t { none = -1, lost = 0, won = 1 };

// Whether a value is one of its type's states (a number read back from
// outside, or a stray cast, may not be). Each is a switch over the
// enumerators, so a state added without its case here is a warning.
constexpr bool valid(Mode m) {
  switch (m) {
    case MODE_NONE:
    case MODE_MENU:
    case MODE_PRACTISE:
    case MODE_CHALLENGE:
    case MODE_TIME_TRIAL:
    case MODE_WAVES:
      return true;
  }
  return false;
}
constexpr bool valid(QuitState q) {
  switch (q) {
    case QuitState::running:
    case QuitState::leave_loop:
    case QuitState::confirmed:
      return true;
  }
  return false;
}
constexpr bool valid(FinishPhase f) {
  switch (f) {
    case FinishPhase::playing:
    case FinishPhase::no_quob_left:
    case FinishPhase::results_countdown:
      return true;
  }
  return false;
}
constexpr bool valid(WaveOutcome w) {
  switch (w) {
    case WaveOutcome::none:
    case WaveOutcome::lost:
    case WaveOutcome::won:
      return true;
  }
  return false;
}

// Printed as their numbers (in messages and test output).
inline std::ostream& operator<<(std::ostream& os, Mode m) { return os << number(m); }
inline std::ostream& operator<<(std::ostream& os, QuitState q) { return os << number(q); }
inline std::ostream& operator<<(std::ostream& os, FinishPhase f) { return os << number(f); }
inline std::ostream& operator<<(std::ostream& os, WaveOutcome w) { return os << number(w); }

// Written by the frame loop, the menu actions, the finish tests and the
// quobs (counts and score).
struct Session {
  Mode game_mode = MODE_MENU;
  Mode resume_mode = MODE_NONE;  // the play mode held behind the menus
  QuitState quit_state = QuitState::running;
  int16_t saved_count = 0;
  int16_t jumped_count = 0;
  int16_t quob_limit = 0;  // 0 no limit; -1 after asking for a wave the file lacks
  int16_t home_target = 0;
  int16_t time_limit = 0;  // seconds, 0 none
  int32_t score = 0;
  FinishPhase finish_phase = FinishPhase::playing;
  WaveOutcome wave_outcome = WaveOutcome::none;
  float timer_start = 0;
  float elapsed_time = 0;
  float paused_elapsed = 0;
  float summon_time = 0;
  int16_t current_wave = 0;
  int32_t wave_start_score = 0;
  int16_t custom_quob_count = 0;
  int16_t seconds_per_quob = 0;
  int16_t survival_percent = 0;
  int16_t frame_rate = 0;  // frames counted in the last whole second
};

// The playfield moves in this pass: in play, with no game held, with a
// held practise game, or with the quobs left over from a finished wave.
constexpr bool playfield_live(const Session& s) {
  return s.game_mode != MODE_MENU || !freezes_when_held(s.resume_mode) ||
         (s.resume_mode == MODE_WAVES && s.wave_outcome != WaveOutcome::none);
}
// A wave against the clock: the finish tests time it and the HUD shows
// the time left.
constexpr bool timed_wave(const Session& s) {
  return s.game_mode == MODE_WAVES && s.time_limit != 0;
}

// The physics of the game under way: from the wave file or the options.
// A default Rules{} is what start-up and every wave begin with. Its launch
// interval of 3.5 s is the wave file's default and is meant to differ from
// the options menu's: the menu's default rate 7 gives 4.0 s, which takes
// effect only when the player applies the options. Until then a practise
// or challenge game launches at 3.5 s, or at the rate of the last wave
// loaded; every recording and golden run is played that way.
struct Rules {
  float gravity = 0.1f;        // added to a quob's vertical speed each frame
  float jump_interval = 3.5f;  // mean seconds between random launches, 0 none

  // Gravity as the options and the wave file give it, in hundredths.
  static constexpr float gravity_of(int16_t hundredths) {
    return static_cast<float>(hundredths) / 100.0f;
  }
  // The launch interval of a jump rate as the options and the wave file
  // give it: each step of the rate takes half a second off 7.5 seconds.
  static constexpr float interval_of(int16_t rate) { return static_cast<float>(15 - rate) / 2.0f; }
};

// The catcher, moved and hopping each pass (play/catcher.cpp); a bounce
// starts its hop.
struct Catcher {
  int16_t catcher_x = 0;
  int16_t catcher_y = 151;
  int16_t catcher_vy = 0;
  int16_t ground_line = 151;
  int16_t last_catcher_move = 0;
  int16_t catcher_frame = 0;
  int16_t catcher_target_x = 0;
  int16_t attract_target_x = 0;  // where the self-playing catcher heads
};

// The mouse and the key as the frame loop read them this pass.
struct Input {
  int16_t mouse_x = 0, mouse_y = 0, mouse_buttons = 0;
  bool mouse_touch = false;  // the pointer is a finger: its presses are taps
  std::string key_pressed;
};

}  // namespace quobs
