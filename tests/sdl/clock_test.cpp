// The host clock's wait: how far ahead of a deadline it stops sleeping,
// and that a wait never returns before its deadline.
#include "pc/sdl/clock.hpp"

#include <gtest/gtest.h>

namespace quobs::pc {
namespace {

TEST(SpinMargin, FollowsTheRecentOversleepsWithinItsBounds) {
  SpinMargin m;
  EXPECT_DOUBLE_EQ(m.seconds(), SpinMargin::kMin);
  m.overslept(-0.0003);  // woke early: counts as no oversleep
  EXPECT_DOUBLE_EQ(m.seconds(), SpinMargin::kMin);
  m.overslept(0.0012);
  EXPECT_DOUBLE_EQ(m.seconds(), 0.0012 + SpinMargin::kHeadroom);

  for (int i = 0; i < SpinMargin::kWindow; ++i) m.overslept(0.0008);
  EXPECT_DOUBLE_EQ(m.seconds(), 0.0008 + SpinMargin::kHeadroom);
  // One stray long sleep in a window is above the 99th percentile; two are not.
  m.overslept(0.004);
  EXPECT_DOUBLE_EQ(m.seconds(), 0.0008 + SpinMargin::kHeadroom);
  m.overslept(0.004);
  EXPECT_DOUBLE_EQ(m.seconds(), SpinMargin::kMax);
  // A quiet spell as long as the window forgets them.
  for (int i = 0; i < SpinMargin::kWindow; ++i) m.overslept(0.0001);
  EXPECT_DOUBLE_EQ(m.seconds(), SpinMargin::kMin);
}

TEST(PerfClock, WaitsReachTheirDeadlinesAndReadEventsOnTheWay) {
  PerfClock clock;
  for (int k = 1; k <= 10; ++k) {
    double due = k * 0.003;
    int calls = 0;
    clock.wait_until(due, [&calls] { ++calls; });
    EXPECT_GE(clock.seconds(), due) << k;
    EXPECT_GE(calls, 1) << k;
  }
}

}  // namespace
}  // namespace quobs::pc
