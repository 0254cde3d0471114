// A player for whole-game tests: runs the real game in process on the
// headless PC, clicks through the menus, steers the catcher under the
// falling quobs, and records everything it does as a zavid input script,
// so the executable can replay the same game with the same seed.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/headless/headless_host.hpp"
#include "state/game.hpp"

namespace quobs::testing {

// The headless host, noting the time of every poll of the keyboard or the
// mouse (an input event must fall after the last poll to reach the next
// one), and keeping the picture a wait inside a pass was showing.
class FlowHost : public hosts::HeadlessHost {
 public:
  FlowHost() { keep_tones = true; }  // the flows look at what was played
  void keyboard_polled(pc::Pc& pc) override;
  void mouse_polled(pc::Pc& pc) override;

  double last_poll = -1;
  int keyboard_polls_this_pass = 0;
  // Video memory at the second keyboard read of a pass: the frame loop
  // reads the keyboard once a pass, so a second read means a wait (the
  // intro prompt, a time-trial message, the results screen, name entry)
  // and video memory still shows what it drew.
  std::optional<Frame> wait_frame;
  uint32_t wait_frame_pass = 0;
  uint32_t pass_number = 0;  // the pass being run, from 1
};

// What a player sees of the playfield after a pass: the quobs in flight,
// the catcher and the pull of gravity.
struct Sight {
  std::array<Quob, kQuobRecords> quobs{};  // record k at index k - 1
  int16_t catcher_x = 0, catcher_y = 151, catcher_vy = 0, ground_line = 151;
  float gravity = 0.1f;

  int in_air() const;
};
Sight sight_of(const Game& g);

// Where a quob will first be catchable, from its record and the catcher.
struct Landing {
  int in_passes = 0;         // 1 = in the coming pass
  float x = 0;               // the quob's centre then
  bool last_chance = false;  // not catchable in the pass after
};

// The next landing of every active quob, assuming the catcher stays on the
// ground line (no quob is followed past a splash or its home).
std::vector<Landing> plan_landings(const Sight& seen);
// The catcher position for the coming pass: under every quob that must be
// caught now if it can, else under the next one to come down.
int16_t steer(const Sight& seen);
// The playfield `catcher_xs.size()` passes on, the catcher standing at
// catcher_xs[k] in the k-th of them: quobs move, bounce on the catcher, and
// leave at the water or the home edge. Quobs launched meanwhile and the
// rescue boat are not in it.
Sight sight_after(const Sight& seen, const std::vector<int>& catcher_xs);

// Key names for typing `text` (and Enter after it).
std::vector<std::string> typed(std::string_view text, bool then_enter = true);

// A wave's number and its code.
struct ShippedWave {
  int16_t number = 0;
  std::array<int, 4> code{};
};
// The waves and codes of a wave file, read the way the game reads them:
// keywords in any case from column 1, each code character on its own.
std::vector<ShippedWave> waves_in_file(const std::filesystem::path& file);

class Human;

struct PlayStyle {
  bool catch_quobs = true;
  // Hold the button to call a quob (one a second) while fewer than this
  // many are in the air; 0 calls none.
  int call_while_fewer_than = 3;
  // A key ends each of the game's waits (a time-trial message, the results
  // screen) this long after the wait begins.
  double wait_key_delay_ms = 0;
  // A click (the button let go, pressed and let go) ends the waits instead
  // of the key.
  bool click_for_waits = false;
  // Steers and calls quobs with a person's delay, hand and aim instead.
  Human* human = nullptr;
  // Buttons held down all through the play, on top of those that call
  // quobs, and still held when it ends.
  int held_buttons = 0;
  // Called after every pass of the play.
  std::function<void(Game&)> after_each;
};

class Driver {
 public:
  // A game in `dir`, which must hold the data files; the random numbers
  // start from `seed` as in `zavid --headless --seed`.
  explicit Driver(const std::filesystem::path& dir, uint32_t seed = 1);
  ~Driver();

  Game& g() { return *game_; }
  pc::Pc& machine() { return *machine_; }
  FlowHost host;

  // Start-up, past the title picture with a key (or a click). False if the
  // game did not get to the frame loop.
  bool start(bool by_click = false);
  // One pass of the frame loop. False once a quit has ended the loop (and
  // the shutdown has run).
  bool pass();
  // Passes until `done` holds after one, at most `seconds` of virtual
  // time. True when `done` held.
  bool run_until(const std::function<bool(Game&)>& done, double seconds);
  void run_for(double seconds);

  // ---- menus ---------------------------------------------------------------
  // The pixel row on which line `line` of the menu shown is highlighted.
  int16_t row_of(int16_t line);
  // Points at the line, waits until the menu takes clicks, and clicks once.
  // `during` names keys that arrive while the click's pass runs (for the
  // waits it starts: the intro prompt, the name entry), and
  // `click_during` a click then. True when the line was chosen or its link
  // followed.
  bool choose(int16_t line, const std::vector<std::string>& during = {}, bool click_during = false);
  // The mouse at (x, y) with `buttons` from the coming pass on.
  void point(int x, int y, int buttons);
  // Points at an option line and steps it with arrow keys, one a pass.
  void step_option(int16_t line, int delta);
  // From the main menu through the waves menu into the wave-code menu, the
  // four digits set with the arrow keys, and the code used.
  bool enter_wave_code(const std::array<int, 4>& digits);
  // A key read by the frame loop in the coming pass.
  void press(std::string_view name);

  // ---- play ----------------------------------------------------------------
  // Plays (steering every pass) until `done` holds or `seconds` pass;
  // releases the button at the end.
  bool play(const std::function<bool(Game&)>& done, double seconds, PlayStyle style = {});

  // Keys that arrive during the coming pass, after its own keyboard read
  // (for a wait that pass is about to start).
  void keys_during_next_pass(const std::vector<std::string>& names, double delay_ms = 0);
  // A click where the mouse is, during the coming pass: the buttons let go
  // at once, then one pressed for 80 ms.
  void click_during_next_pass(double delay_ms = 0);

  // The input given so far, as a zavid --input script.
  std::string script() const { return script_; }
  double now_ms() const;

 private:
  // Moves the mouse for the coming pass; false if no event time fits yet.
  bool mouse(int x, int y, int buttons);
  // A mouse event at `ms` (or at the last event's time, if later).
  void add_mouse(double ms, int x, int y, int buttons);
  // An event time after the last poll and not after now, or none.
  std::optional<double> time_for_now();
  void add_key(double ms, std::string_view name);

  std::unique_ptr<pc::Pc> machine_;
  std::unique_ptr<Game> game_;
  std::string script_;
  double last_event_ms_ = 0;
  int mouse_x_ = -1, mouse_y_ = -1, mouse_b_ = -1;
  bool ended_ = false;
};

}  // namespace quobs::testing
