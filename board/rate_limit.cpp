/*
 * Spends one token of an address's bucket a call, bringing buckets up to date only inside calls,
 * so no timer runs; one mutex guards the map.
 */
#include "board/rate_limit.hpp"

#include <algorithm>

namespace quobs::board {

bool RateLimit::take(const std::string& address, double& retry_after) {
  if (burst_ <= 0) return true;
  const auto now = Clock::now();
  std::lock_guard lock(mutex_);
  if (buckets_.size() > kMaxAddresses) forget_full(now);
  auto [it, added] = buckets_.try_emplace(address, Bucket{burst_, now});
  Bucket& b = it->second;
  refill(b, now);
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return true;
  }
  // With 0.25 tokens left at a rate of 0.5, the missing 0.75 takes 1.5 seconds; the fixed hour
  // avoids dividing by a zero rate.
  retry_after = rate_ > 0 ? (1 - b.tokens) / rate_ : 3600;
  return false;
}

void RateLimit::refill(Bucket& b, Clock::time_point now) const {
  const double s = std::chrono::duration<double>(now - b.at).count();
  b.tokens = std::min(burst_, b.tokens + s * rate_);
  b.at = now;
}

// Buckets that have filled up again are the same as new ones.
void RateLimit::forget_full(Clock::time_point now) {
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    refill(it->second, now);
    it = it->second.tokens >= burst_ ? buckets_.erase(it) : std::next(it);
  }
}

}  // namespace quobs::board
