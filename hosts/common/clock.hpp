// The window host's clocks. Real time is the monotonic clock; a wait
// sleeps once to an absolute deadline (so lateness in one wait never
// shifts the next) and spins only for the last stretch, as long as the
// recent oversleeps call for. The emulated PC's clock moves as the headless
// host's does, by the game's own waits and keyboard reads, and is held to
// real time: a window run and a headless run of the same input see the same
// times.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace quobs::hosts {

// Seconds on the monotonic clock.
double monotonic_seconds();

// Lets this thread's sleeps end when asked rather than up to the system's
// default slack later (Linux; elsewhere nothing).
void lower_timer_slack();

// How early to stop sleeping before a deadline. A wait may return up to
// kAllowed late (a fraction of a frame nobody sees), so the sleeper spins
// only when the recent oversleeps (their 99th percentile over the last
// kWindow sleeps) go beyond that. On an idle machine a sleep to an absolute
// deadline with low slack returns within tens of microseconds, so it does
// not spin at all. The margin stops at kMax, and when the oversleeps go
// beyond kGiveUp there is no spin at all: the processors are then
// oversubscribed, a spin is itself cut short by the scheduler, and it only
// costs the other programs their time.
class SpinMargin {
 public:
  static constexpr int kWindow = 128;
  static constexpr double kAllowed = 0.0002;
  static constexpr double kMax = 0.0003;
  static constexpr double kGiveUp = 0.0015;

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
    margin_ = *p99 > kGiveUp ? 0.0 : std::clamp(*p99 - kAllowed, 0.0, kMax);
  }

 private:
  std::array<double, kWindow> recent_{};
  int next_ = 0, count_ = 0;
  double margin_ = 0;
};

// Holds the thread until a deadline on the monotonic clock.
class DeadlineSleeper {
 public:
  // Returns once monotonic_seconds() >= deadline.
  void until(double deadline);
  const SpinMargin& margin() const { return margin_; }
  // Time spent spinning so far, for the benchmarks.
  double spun_seconds() const { return spun_; }

 private:
  SpinMargin margin_;
  double spun_ = 0;
};

// The emulated PC's clock: now() moves only when the game waits (to the
// time waited for) or reads the keyboard (advance), exactly as on the
// headless host. Each emulated time has a real deadline, offset by the
// time spent paused; when the game falls far behind real time (a stall,
// a debugger) the backlog is dropped rather than raced through.
class EmulatedClock {
 public:
  static constexpr double kMaxBehind = 0.05;

  explicit EmulatedClock(double real_start = 0) : offset_(real_start) {}

  double now() const { return now_; }
  // When emulated time t falls due in real time.
  double real_deadline(double t) const { return t / rate_ + offset_; }
  // A wait for t has ended at real time `real`.
  void reach(double t, double real) {
    now_ = std::max(now_, t);
    double behind = real - real_deadline(now_);
    if (behind > kMaxBehind) offset_ += behind;
  }
  void advance(double seconds) { now_ += seconds; }
  // Time resumes at real time `real` after a pause: the game's time did not
  // move meanwhile.
  void resume_at(double real) { offset_ = std::max(offset_, real - now_ / rate_); }
  // From real time `real` on, emulated time runs `rate` times as fast as
  // real time (a replay watched faster).
  void set_rate(double rate, double real) {
    rate_ = rate;
    offset_ = real - now_ / rate_;
  }

 private:
  double now_ = 0;
  double offset_;
  double rate_ = 1.0;
};

}  // namespace quobs::hosts
