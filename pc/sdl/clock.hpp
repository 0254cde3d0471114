// The host's clock on SDL's high-resolution counter: seconds since start
// less the time spent paused, and a wait that sleeps most of the way and
// spins the rest, so deadlines are met to within microseconds rather than
// the millisecond steps of a sleep.
#pragma once

#include <SDL.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <thread>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#endif

namespace quobs::pc {

// How early to stop sleeping before a deadline. A sleep returns late by
// the timer's granularity plus however long the system takes to run the
// thread again; the margin follows the recent oversleeps (their 99th
// percentile over the last kWindow sleeps, plus some headroom), never under
// kMin. It stops at kMax: when the processors are oversubscribed a longer
// spin is itself cut short by the scheduler, and waits come out later than
// with a short one.
class SpinMargin {
 public:
  static constexpr int kWindow = 128;
  static constexpr double kMin = 0.001;
  static constexpr double kMax = 0.002;
  static constexpr double kHeadroom = 0.0005;

  double seconds() const { return margin_; }

  // How much later than asked a sleep returned (negative: earlier).
  void overslept(double s) {
    recent_[next_] = std::max(s, 0.0);
    next_ = (next_ + 1) % kWindow;
    count_ = std::min(count_ + 1, kWindow);
    std::array<double, kWindow> sorted = recent_;
    auto end = sorted.begin() + count_;
    // The second largest of a full window, the largest of a short one.
    auto p99 = sorted.begin() + std::max(0, (count_ * 99 + 99) / 100 - 1);
    std::nth_element(sorted.begin(), p99, end);
    margin_ = std::clamp(*p99 + kHeadroom, kMin, kMax);
  }

 private:
  std::array<double, kWindow> recent_{};
  int next_ = 0, count_ = 0;
  double margin_ = kMin;
};

// A cheap pause between polls of the counter while spinning.
inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

class PerfClock {
 public:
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
  const SpinMargin& margin() const { return margin_; }

  // Holds until seconds() >= t. `between` runs before every sleep (the host
  // reads its events there, which may pause the clock for a while). The
  // deadline is absolute, so lateness in one wait never shifts the next.
  template <class F>
  void wait_until(double t, F&& between) {
    for (;;) {
      between();
      double left = t - seconds();
      if (left <= 0) return;
      double sleep = left - margin_.seconds();
      if (sleep >= 0.0002) {
        double asked = real_seconds() + sleep;
        std::this_thread::sleep_for(std::chrono::duration<double>(sleep));
        margin_.overslept(real_seconds() - asked);
        continue;
      }
      while (seconds() < t) spin_pause();
      return;
    }
  }

 private:
  double hz_;
  uint64_t start_;
  uint64_t paused_total_ = 0, pause_start_ = 0;
  bool paused_ = false;
  SpinMargin margin_;
};

}  // namespace quobs::pc
