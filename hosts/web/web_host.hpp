// The web host: the emulated PC in a browser page, built with Emscripten.
//
// The game keeps its own loops. Its clock is the window host's emulated
// one (moved by the game's waits and keyboard reads, as on the headless
// host) held to performance.now(): a wait yields to the browser (through
// Asyncify) until its real deadline, and a key wait that spins on the
// keyboard yields whenever it runs ahead of real time, so the page stays
// live. Video memory goes to the page's canvas at every retrace (and
// from input polls while the game sits in a key wait), only when it or the
// DAC changed. Tones are rendered by the window host's synthesiser and
// played through Web Audio. The pointer, the keyboard and the page's
// visibility arrive through event callbacks while the game sleeps.
//
// The JS side lives in library_quobs.js; the page in index.html.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "hosts/common/clock.hpp"
#include "hosts/common/script_player.hpp"
#include "hosts/common/tone_synth.hpp"
#include "hosts/common/view.hpp"
#include "hosts/web/pointer.hpp"
#include "pc/pc.hpp"

namespace quobs::hosts {

class WebHost : public pc::Host {
 public:
  WebHost();
  ~WebHost() override;
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  double now() override;
  void wait_until(double t) override;
  void keyboard_polled(pc::Pc& pc) override;
  void mouse_polled(pc::Pc& pc) override;
  void tone_queued(double start_time, float frequency, float ticks) override;
  void retrace_reached(pc::Pc& pc) override;

  // The game has ended: show the last picture (or text screen) for good.
  void finished(pc::Pc& pc, int status);

  // Called from the page's event handlers, with the point in CSS pixels of
  // a canvas `width` by `height`. `touch`: a finger, which moves the
  // pointer and holds no button; its taps come as tap_event.
  void pointer_event(double x, double y, double width, double height, uint16_t buttons, bool touch);
  void tap_event(double x, double y, double width, double height);
  // The menu lines a tap may be brought onto (none outside the menus).
  void set_tap_targets(TapTargets targets) { tap_targets_ = std::move(targets); }
  void pointer_cancelled() { pointer_.cancel(); }
  void key_typed(const pc::Key& key);
  void set_hidden(bool hidden);

  // Every input as it reaches the game, stamped with the emulated time.
  void observe_input(std::function<void(const ScriptEvent&)> observer);
  // Plays these events instead of the player's input (a recorded game
  // watched): the pointer and the keys no longer reach the game.
  void play_script(const std::vector<ScriptEvent>& events);
  // Ends the run (StopRun) at the first wait or keyboard read at or after
  // emulated time t, where a headless replay stopped there ends too.
  void stop_at(double t) { stop_at_ = t; }
  // Holds the game where it is, clocks included (a watched game paused).
  void set_held(bool held);
  // Runs the game as fast as it goes, the page still getting its turns,
  // silent (the idle start of a watched game); back to real time (at the
  // speed set) when it ends.
  void set_rush(bool rush);
  bool rushing() const { return rush_; }
  // Yields to the page (a display frame) when it last had its turn
  // `slice_ms` ago or more: a long stretch of work is cut into tasks the
  // page can answer between.
  void take_turn(double slice_ms = kSliceMs);
  // However busy the game is, its waits and key reads give the page its
  // turn at least this often (ms).
  static constexpr double kSliceMs = 30;
  // Emulated time runs `rate` times as fast as real time from now on.
  void set_speed(double rate);
  double speed() const { return speed_; }

 private:
  double real_ms() const;
  double real_seconds() const { return real_ms() / 1000.0; }
  void sleep_until_real(double seconds);
  void hold_while_paused();
  void check_stop();

  void flush_keys(pc::Pc& pc);
  void deliver_mouse(pc::Pc& pc);
  // Shows the picture if it changed since the last present (all of it
  // with `whole`): the text screen, or of the graphics frame the part that
  // changed, or all of it when the mode or the colours did.
  void present(pc::Pc& pc, bool whole);
  // The game may have changed the picture: it is put when the game next
  // sleeps, once however many frames it ran since the last.
  void picture_due(pc::Pc& pc);
  void put_due_picture();

  double start_ms_ = 0;
  EmulatedClock clock_;
  bool paused_ = false;  // the page is hidden
  bool held_ = false;    // the player paused a watched game
  double speed_ = 1.0;
  bool rush_ = false;
  double turn_ms_ = 0;  // real time of the page's last turn
  std::optional<double> stop_at_;

  PointerInput pointer_;
  TapTargets tap_targets_;
  std::deque<pc::Key> pending_keys_;
  std::function<void(const ScriptEvent&)> observer_;
  bool playing_script_ = false;
  ScriptPlayer script_;
  double last_mouse_delivery_ = -1;  // emulated time

  // What the canvas shows, to skip presents that change nothing.
  bool shown_any_ = false;
  pc::VideoMode shown_mode_ = pc::VideoMode::text80;
  pc::Frame shown_vram_{};
  uint64_t shown_dac_generation_ = 0;
  std::array<pc::TextCell, 80 * 25> shown_text_{};
  pc::Pc* due_picture_ = nullptr;
  // The game's writes to its kept files last handed to the page's storage.
  bool saves_synced_ = false;
  uint64_t synced_writes_ = 0;

  ColourCache colours_;
  ColourTable rgba_colours_{};    // the colours as RGBA bytes, for shown_dac_generation_
  std::vector<uint32_t> pixels_;  // RGBA bytes in memory order, as ImageData takes them

  ToneSynth synth_;
  std::vector<float> samples_;
};

}  // namespace quobs::hosts
