// Vsync presenting against a simulated monitor: the game's 70 Hz frames
// must never be held long enough to miss a retrace, and the monitor should
// get a new picture at nearly every refresh it can show.
#include "hosts/window/pacing.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "hosts/window/present_policy.hpp"
#include "pc/pc.hpp"

namespace quobs::hosts {
namespace {

struct Outcome {
  int presents = 0;
  int refreshes = 0;
  double longest_block = 0;
  int refreshes_shown_twice = 0;  // two presents waiting for the same refresh
};

// A present blocks until the monitor's next refresh, which has its own phase.
Outcome simulate(double refresh_hz, double phase, double max_block) {
  VsyncPacer pacer(refresh_hz, max_block);
  double period = 1.0 / refresh_hz;
  Outcome o;
  double last_refresh = -1, returned = 0;
  const double seconds = 10;
  for (int k = 0; k * pc::kRetracePeriod < seconds; ++k) {
    // A frame is composed 1 ms after its retrace, or after the present
    // that held the game past it.
    double t = std::max(k * pc::kRetracePeriod, returned) + 0.001;
    if (!pacer.due(t)) continue;
    double refresh = phase + std::ceil((t - phase) / period) * period;
    // The first present cannot know the phase yet.
    if (o.presents > 0) o.longest_block = std::max(o.longest_block, refresh - t);
    if (std::abs(refresh - last_refresh) < 1e-9) ++o.refreshes_shown_twice;
    last_refresh = refresh;
    returned = refresh + 0.0001;
    pacer.presented(returned);
    ++o.presents;
  }
  o.refreshes = static_cast<int>(seconds * refresh_hz);
  return o;
}

TEST(VsyncPacer, NeverHoldsTheGamePastItsNextRetrace) {
  const double max_block = pc::kRetracePeriod - 0.002;
  struct Case {
    double hz;
    double min_share;  // of the refreshes (or of the game's frames) that get a new picture
  };
  const Case cases[] = {{50, 0.8}, {60, 0.75}, {75, 0.85}, {120, 0.95}, {144, 0.99}};
  for (const Case& c : cases) {
    for (double phase : {0.0, 0.003, 0.0071, 0.0123}) {
      SCOPED_TRACE(testing::Message() << c.hz << " Hz, phase " << phase);
      Outcome o = simulate(c.hz, phase, max_block);
      EXPECT_LE(o.longest_block, max_block + 1e-9);
      EXPECT_EQ(o.refreshes_shown_twice, 0);
      EXPECT_LE(o.presents, o.refreshes);
      // A slow monitor shows nearly every refresh, a fast one nearly every
      // game frame.
      double shown = std::min<double>(o.refreshes, 10 * pc::kRetraceHz);
      EXPECT_GE(o.presents, c.min_share * shown);
    }
  }
}

// The game's own pattern of device calls, on emulated time: a retrace wait,
// then reads of the mouse and the keyboard; or a key wait that reads the
// keyboard over and over. Never two presents in one retrace period, and a
// present at every retrace the game waits for.
TEST(PresentPolicy, OnceARetraceFromWaitsOrFromPolls) {
  using From = PresentPolicy::From;
  PresentPolicy policy(false, 60);
  std::vector<int64_t> shown;
  auto offer = [&](From from, double t) {
    if (!policy.due(from, t, t)) return;
    policy.presented(t, t);
    shown.push_back(PresentPolicy::period_of(t));
  };
  // Frames: each retrace start, then polls within the same period.
  for (int k = 1; k <= 100; ++k) {
    double t = k * pc::kRetracePeriod;
    offer(From::retrace, t);
    offer(From::poll, t);
    offer(From::poll, t + pc::kKeyboardReadSeconds);
  }
  EXPECT_EQ(shown.size(), 100u);
  // A key wait: a read every millisecond, no retrace waits.
  shown.clear();
  double t = 101 * pc::kRetracePeriod;
  for (int i = 0; i < 1000; ++i, t += pc::kKeyboardReadSeconds) offer(From::poll, t);
  EXPECT_GE(shown.size(), 69u);
  EXPECT_LE(shown.size(), 72u);
  for (size_t i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i], shown[i - 1]);
  // A redraw the window system asks for goes even within a period.
  EXPECT_TRUE(policy.due(From::redraw, t, t));
  EXPECT_FALSE(policy.due(From::retrace, t - pc::kKeyboardReadSeconds, t));
}

}  // namespace
}  // namespace quobs::hosts
