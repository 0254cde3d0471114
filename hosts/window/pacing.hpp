// When to present in vsync mode. A vsync present blocks until the
// monitor's next refresh, and the game must not miss its own 70 Hz
// retraces while it is held there. So the pacer keeps the refresh phase (a
// vsync present returns just after a refresh) and allows a present only
// when the refresh it would wait for is near enough. A refresh due within
// a hair of now is taken as missed, since the present may well come too
// late for it and then wait a whole period more.
// With a driver that does not block, the phase means nothing and the
// pacer lets every frame through.
#pragma once

#include <cmath>

namespace quobs::hosts {

class VsyncPacer {
 public:
  // max_block: the longest a present may wait for the refresh.
  VsyncPacer(double refresh_hz, double max_block)
      : period_(1.0 / (refresh_hz > 0 ? refresh_hz : 60.0)), max_block_(max_block) {}

  // The first refresh strictly after t, by the remembered phase.
  double next_refresh(double t) const {
    double k = std::floor((t - last_) / period_) + 1.0;
    return last_ + k * period_;
  }
  bool due(double t) const {
    if (!started_) return true;  // the phase is known after the first present
    return next_refresh(t + kMissMargin) - t <= max_block_;
  }
  static constexpr double kMissMargin = 0.0005;
  // `returned_at`: when the present returned, just after a refresh.
  void presented(double returned_at) {
    started_ = true;
    last_ = returned_at;
  }

 private:
  double period_;
  double max_block_;
  bool started_ = false;
  double last_ = 0;
};

}  // namespace quobs::hosts
