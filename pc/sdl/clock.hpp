// The host's clock on SDL's high-resolution counter: seconds since start
// less the time spent paused, and a wait that sleeps most of the way and
// spins the rest, so deadlines are met to within microseconds rather than
// the millisecond steps of a sleep.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace quobs::pc {

class PerfClock {
 public:
  // Sleep to within this much of a deadline, then spin.
  static constexpr double kSpinMargin = 0.0015;

  PerfClock()
      : hz_(static_cast<double>(SDL_GetPerformanceFrequency())),
        start_(SDL_GetPerformanceCounter()) {}

  // Seconds since start, not counting pauses.
  double seconds() const {
    uint64_t c = paused_ ? pause_start_ : SDL_GetPerformanceCounter();
    return static_cast<double>(c - start_ - paused_total_) / hz_;
  }
  // Seconds since start, pauses included.
  double real_seconds() const {
    return static_cast<double>(SDL_GetPerformanceCounter() - start_) / hz_;
  }
  bool paused() const { return paused_; }
  void pause() {
    if (paused_) return;
    pause_start_ = SDL_GetPerformanceCounter();
    paused_ = true;
  }
  void resume() {
    if (!paused_) return;
    paused_total_ += SDL_GetPerformanceCounter() - pause_start_;
    paused_ = false;
  }

  // Holds until seconds() >= t. `between` runs before every sleep (the host
  // reads its events there, which may pause the clock for a while).
  template <class F>
  void wait_until(double t, F&& between) const {
    for (;;) {
      between();
      double left = t - seconds();
      if (left <= 0) return;
      if (left > kSpinMargin + 0.0005) {
        SDL_Delay(static_cast<uint32_t>((left - kSpinMargin) * 1000.0));
        continue;
      }
      while (seconds() < t) {
      }
      return;
    }
  }

 private:
  double hz_;
  uint64_t start_;
  uint64_t paused_total_ = 0, pause_start_ = 0;
  bool paused_ = false;
};

}  // namespace quobs::pc
