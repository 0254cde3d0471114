// When to present in vsync mode. A vsync present blocks until the
// monitor's next refresh, and the game must not miss its own 70 Hz
// retraces while it is held there. So the pacer keeps the refresh phase (a
// vsync present returns just after a refresh) and allows a present only
// when the next refresh is near enough; with at least half a refresh
// between presents there is at most one per refresh even when the driver
// does not block at all.
#pragma once

#include <cmath>

namespace quobs::pc {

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
    if (!started_) return true;
    return t - last_ >= 0.5 * period_ && next_refresh(t) - t <= max_block_;
  }
  // `returned_at`: when the present returned, just after a refresh.
  void presented(double returned_at) {
    started_ = true;
    last_ = returned_at;
  }
  double period() const { return period_; }

 private:
  double period_;
  double max_block_;
  bool started_ = false;
  double last_ = 0;
};

}  // namespace quobs::pc
