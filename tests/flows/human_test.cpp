// The player with a person's limits: what it sees, how far its hand goes.
#include "flows/human.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace quobs::testing {
namespace {

constexpr double kPassMs = 1000.0 / 70;

// A quob just launched from the tower, and where it first comes down.
Sight one_quob() {
  Sight s;
  Quob& q = s.quobs[0];
  q.x = 300, q.y = 23, q.vx = -0.75f, q.vy = -1.3f, q.active = 1;
  return s;
}

TEST(Human, ActsOnAnOldPictureWithALimitedHand) {
  for (const HumanProfile& profile : kProfiles) {
    SCOPED_TRACE(std::string(profile.name));
    Human human(profile, 7);
    const Sight empty, quob = one_quob();
    const float landing = plan_landings(quob).front().x;
    int hand = 20;
    double ms = 0;
    // The sky is empty until the quob shows at pass 10.
    for (int pass = 0; pass < 400; ++pass, ms += kPassMs) {
      human.see(pass < 10 ? empty : quob, ms);
      const int next = human.move(hand, ms);
      EXPECT_LE(std::abs(next - hand), profile.step);
      const bool quob_seen = ms - profile.delay_ms >= 10 * kPassMs - 1e-9;
      if (!quob_seen) {
        EXPECT_EQ(next, hand) << "moved at " << ms << " ms before the quob could be seen";
        // Nothing seen at all at first; then an empty sky, where it calls one.
        EXPECT_EQ(human.calls(1, hand, ms), ms >= profile.delay_ms);
      } else {
        EXPECT_FALSE(human.calls(1, hand, ms));
      }
      hand = next;
    }
    // Under the landing, give or take the aim.
    EXPECT_NEAR(hand, landing - 14, 4 * profile.aim_spread);
  }
}

}  // namespace
}  // namespace quobs::testing
