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
#include <vector>

#include "hosts/common/clock.hpp"
#include "hosts/common/tone_synth.hpp"
#include "hosts/common/view.hpp"
#include "hosts/web/pointer.hpp"
#include "pc/pc.hpp"

namespace quobs::pc {

class WebHost : public Host {
 public:
  WebHost();
  ~WebHost() override;
  WebHost(const WebHost&) = delete;
  WebHost& operator=(const WebHost&) = delete;

  double now() override;
  void wait_until(double t) override;
  void keyboard_polled(Pc& pc) override;
  void mouse_polled(Pc& pc) override;
  void tone_queued(double start_time, float frequency, float ticks) override;
  void retrace_reached(Pc& pc) override;

  // The game has ended: show the last picture (or text screen) for good.
  void finished(Pc& pc, int status);

  // Called from the page's event handlers.
  // `finger`: a touch or a pen, which has no keyboard to hand.
  void pointer_event(double x, double y, double width, double height, uint16_t buttons,
                     bool finger);
  void pointer_cancelled() { pointer_.cancel(); }
  void key_typed(const Key& key);
  void set_hidden(bool hidden);

 private:
  double real_ms() const;
  double real_seconds() const { return real_ms() / 1000.0; }
  void sleep_until_real(double seconds);
  void hold_while_paused();
  void flush_keys(Pc& pc);
  bool picture_changed(const Pc& pc) const;
  void present(Pc& pc);
  void present_if_due(Pc& pc, bool at_retrace);

  double start_ms_ = 0;
  EmulatedClock clock_;
  bool paused_ = false;
  double last_key_poll_ms_ = -1e9, last_mouse_poll_ms_ = -1e9;
  uint16_t finger_buttons_ = 0;

  PointerInput pointer_;
  std::deque<Key> pending_keys_;

  // What the canvas shows, to skip presents that change nothing.
  bool shown_any_ = false;
  VideoMode shown_mode_ = VideoMode::text80;
  Frame shown_vram_{};
  uint64_t shown_dac_generation_ = 0;
  std::array<TextCell, 80 * 25> shown_text_{};
  double last_present_ms_ = -1e9;

  ColourCache colours_;
  std::vector<uint32_t> pixels_;  // RGBA bytes in memory order, as ImageData takes them

  ToneSynth synth_;
  std::vector<float> samples_;
};

}  // namespace quobs::pc
