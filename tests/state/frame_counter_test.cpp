#include "state/frame_counter.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "hosts/headless/headless_host.hpp"

namespace quobs {
namespace {

TEST(FrameCounter, PublishesTheCallsOfEachMeasuredSecond) {
  hosts::HeadlessHost host;
  pc::Pc pc{host, pc::Dos()};
  FrameCounter fc;
  Session s;
  // One call per timer tick; 1.0 s is 18.2 ticks, so a second is first
  // complete at the 19th tick after the start.
  const double tick = 1.0 / pc::kTimerHz;
  std::vector<int16_t> got;
  for (int t = 0; t <= 40; ++t) {
    got.push_back(count_frame(pc, fc, s));
    EXPECT_EQ(s.frame_rate, got.back());
    host.advance(tick);
  }
  for (int t = 0; t < 19; ++t) EXPECT_EQ(got[t], 0) << t;
  for (int t = 19; t < 38; ++t) EXPECT_EQ(got[t], 20) << t;  // calls at ticks 0..19
  EXPECT_EQ(got[38], 19);                                    // calls at ticks 20..38
}

}  // namespace
}  // namespace quobs
