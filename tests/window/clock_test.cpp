// The host's clocks: how far ahead of a deadline the sleeper stops
// sleeping, that a wait never returns before its deadline, and that the
// emulated clock moves as the headless host's does while keeping to real
// time.
#include "hosts/common/clock.hpp"

#include <gtest/gtest.h>

#include "pc/pc.hpp"

namespace quobs::hosts {
namespace {

TEST(SpinMargin, SpinsOnlyForOversleepsBeyondWhatIsAllowed) {
  SpinMargin m;
  EXPECT_EQ(m.seconds(), 0.0);
  m.overslept(-0.0003);  // woke early: counts as no oversleep
  EXPECT_EQ(m.seconds(), 0.0);
  m.overslept(0.0004);
  EXPECT_DOUBLE_EQ(m.seconds(), 0.0004 - SpinMargin::kAllowed);

  // An idle machine: sleeps come back within the allowed lateness.
  for (int i = 0; i < SpinMargin::kWindow; ++i) m.overslept(0.00008);
  EXPECT_EQ(m.seconds(), 0.0);
  // One stray long sleep in a window is above the 99th percentile; two are not.
  m.overslept(0.001);
  EXPECT_EQ(m.seconds(), 0.0);
  m.overslept(0.001);
  EXPECT_DOUBLE_EQ(m.seconds(), SpinMargin::kMax);
  // Oversleeps that no short spin would mend: no spin.
  m.overslept(0.004);
  m.overslept(0.004);
  EXPECT_EQ(m.seconds(), 0.0);
  // A quiet spell as long as the window forgets them.
  for (int i = 0; i < SpinMargin::kWindow; ++i) m.overslept(0.0001);
  EXPECT_EQ(m.seconds(), 0.0);
}

TEST(DeadlineSleeper, NeverReturnsBeforeTheDeadline) {
  lower_timer_slack();
  DeadlineSleeper sleeper;
  double start = monotonic_seconds();
  for (int k = 1; k <= 20; ++k) {
    double due = start + k * 0.003;
    sleeper.until(due);
    EXPECT_GE(monotonic_seconds(), due) << k;
  }
  // A deadline long past returns at once, with no spin.
  double spun = sleeper.spun_seconds();
  sleeper.until(start);
  EXPECT_EQ(sleeper.spun_seconds(), spun);
}

TEST(EmulatedClock, MovesOnlyByWaitsAndReadsAndKeepsToRealTime) {
  EmulatedClock c(100.0);  // real time 100 s is emulated time 0
  EXPECT_EQ(c.now(), 0.0);
  EXPECT_DOUBLE_EQ(c.real_deadline(pc::kRetracePeriod), 100.0 + pc::kRetracePeriod);
  c.advance(pc::kKeyboardReadSeconds);
  EXPECT_DOUBLE_EQ(c.now(), 0.001);
  // A wait lands exactly on the time waited for, however late it woke.
  c.reach(pc::kRetracePeriod, 100.0 + pc::kRetracePeriod + 0.0003);
  EXPECT_EQ(c.now(), pc::kRetracePeriod);
  EXPECT_DOUBLE_EQ(c.real_deadline(2 * pc::kRetracePeriod), 100.0 + 2 * pc::kRetracePeriod);
  // A wait for a time already past leaves the clock where it is.
  c.reach(0.002, 100.1);
  EXPECT_EQ(c.now(), pc::kRetracePeriod);
  // Far behind real time (a stall of a second): the backlog is dropped, so
  // the next deadline falls a period after the stall, not in the past.
  c.reach(2 * pc::kRetracePeriod, 101.5);
  EXPECT_NEAR(c.real_deadline(3 * pc::kRetracePeriod), 101.5 + pc::kRetracePeriod, 1e-9);
  // A pause: emulated time stands still and its deadlines move on.
  double t = c.now();
  c.resume_at(111.5);
  EXPECT_EQ(c.now(), t);
  EXPECT_NEAR(c.real_deadline(t + pc::kRetracePeriod), 111.5 + pc::kRetracePeriod, 1e-9);
}

}  // namespace
}  // namespace quobs::hosts
