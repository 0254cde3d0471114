/*
 * Reads the monotonic clock and holds a thread until a time on it. DeadlineSleeper::until sleeps
 * to the deadline less the current margin, then reports how late it woke, which sets the margin
 * for later waits. Whatever time remains is spun away.
 */
#include "hosts/common/clock.hpp"

#include <cerrno>
#include <chrono>
#include <thread>

#if defined(__linux__)
#include <sys/prctl.h>
#include <time.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace quobs::hosts {

namespace {

// A cheap pause between polls of the clock while spinning.
inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  _mm_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

void sleep_until(double deadline) {
#if defined(__linux__)
  timespec ts;
  double whole = static_cast<double>(static_cast<int64_t>(deadline));
  ts.tv_sec = static_cast<time_t>(whole);
  ts.tv_nsec = static_cast<long>((deadline - whole) * 1e9);
  // clock_nanosleep rejects a tv_nsec of a full second, and the loop below would then end without
  // sleeping.
  if (ts.tv_nsec >= 1000000000L) ts.tv_sec += 1, ts.tv_nsec -= 1000000000L;
  // Interrupted by a signal: sleep again to the same absolute deadline.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
#else
  double left = deadline - monotonic_seconds();
  if (left > 0) std::this_thread::sleep_for(std::chrono::duration<double>(left));
#endif
}

}  // namespace

double monotonic_seconds() {
#if defined(__linux__)
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
#else
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
#endif
}

void lower_timer_slack() {
#if defined(__linux__)
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);  // 1 ns; the default is 50 us
#endif
}

void DeadlineSleeper::until(double deadline) {
  // With a margin of 0.0001, a deadline of 5.0 sleeps to 4.9999; waking at 4.99995 records an
  // oversleep of 50 us and leaves 50 us to spin.
  double sleep_to = deadline - margin_.seconds();
  double now = monotonic_seconds();
  if (sleep_to > now + 0.00002) {
    sleep_until(sleep_to);
    // Read before spinning, so the margin learns from the sleep's lateness alone.
    now = monotonic_seconds();
    margin_.overslept(now - sleep_to);
  }
  if (now >= deadline) return;
  double spin_start = now;
  while (now < deadline) {
    spin_pause();
    now = monotonic_seconds();
  }
  spun_ += now - spin_start;
}

}  // namespace quobs::hosts
