// The headless host: no window and no sound; a virtual clock that moves
// only when the game waits or reads the keyboard, scripted input, and a
// record of every tone. The same script gives the same run on every
// machine.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "hosts/common/script_player.hpp"
#include "pc/pc.hpp"

namespace quobs::hosts {

struct ToneRecord {
  double ms = 0;  // virtual time at which the tone was queued
  float frequency = 0;
  float ticks = 0;
};

class HeadlessHost : public pc::Host {
 public:
  double now() override { return time_; }
  void wait_until(double t) override;
  void keyboard_polled(pc::Pc& pc) override;
  void mouse_polled(pc::Pc& pc) override;
  void tone_queued(double start_time, float frequency, float ticks) override;
  void retrace_reached(pc::Pc&) override {}

  // Events must be added in time order (equal times keep their order).
  void add_event(const ScriptEvent& e);
  void add_mouse(double time, int x, int y, uint16_t buttons);
  void add_key(double time, pc::Key key);
  // Ends the run (throws StopRun) once virtual time reaches t.
  void stop_at(double t) { stop_at_ = t; }
  void advance(double seconds);

  // Every tone in the order queued, kept only when keep_tones is set (for
  // a tone log); otherwise none, so a run of any length holds no growing
  // record of them.
  bool keep_tones = false;
  std::vector<ToneRecord> tones;
  // Each keyboard read passes this much virtual time.
  double keyboard_read_cost = pc::kKeyboardReadSeconds;

 private:
  void check_stop();
  double time_ = 0;
  ScriptPlayer script_;
  std::optional<double> stop_at_;
};

}  // namespace quobs::hosts
