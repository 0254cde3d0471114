// When the window host shows video memory: at most once in each retrace
// period of the emulated PC, at the retrace when the game waits for one,
// else from the game's input reads while it sits in loops of its own
// without retrace waits; in vsync mode only when the monitor's refresh it
// would wait for is near enough (VsyncPacer). A redraw the window system
// asks for (the window was uncovered while the game is held) always goes.
#pragma once

#include <cmath>
#include <cstdint>

#include "hosts/window/pacing.hpp"
#include "pc/pc.hpp"

namespace quobs::hosts {

class PresentPolicy {
 public:
  enum class From : uint8_t { retrace, poll, mouse_poll, redraw };

  // vsync: presents block until the monitor's refresh, at refresh_hz.
  PresentPolicy(bool vsync, double refresh_hz)
      : vsync_(vsync), pacer_(refresh_hz, pc::kRetracePeriod - 0.002) {}

  // The retrace period an emulated time lies in.
  static int64_t period_of(double t) { return pc::retrace_period_of(t); }

  // `t`: the emulated time; `real`: the real time, for the monitor's phase.
  bool due(From from, double t, double real) const {
    if (from == From::redraw) return true;
    if (presented_ && period_of(t) == last_period_) return false;
    return !vsync_ || pacer_.due(real);
  }
  // A present was made for emulated time t and returned at real time `real`.
  void presented(double t, double real) {
    presented_ = true;
    last_period_ = period_of(t);
    if (vsync_) pacer_.presented(real);
  }

 private:
  bool vsync_;
  VsyncPacer pacer_;
  bool presented_ = false;
  int64_t last_period_ = 0;
};

}  // namespace quobs::hosts
