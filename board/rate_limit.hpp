// A token bucket per address: `burst` recordings at once, refilled at
// `rate` a second. In memory, for one process.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace quobs::board {

class RateLimit {
 public:
  RateLimit(double rate, double burst) : rate_(rate), burst_(burst) {}

  // True when the address may send one now; else `retry_after` says in
  // how many seconds it may.
  bool take(const std::string& address, double& retry_after);

 private:
  using Clock = std::chrono::steady_clock;
  struct Bucket {
    double tokens;
    Clock::time_point at;
  };
  static constexpr size_t kMaxAddresses = 100000;

  void refill(Bucket& b, Clock::time_point now) const;
  void forget_full(Clock::time_point now);

  double rate_, burst_;
  std::map<std::string, Bucket> buckets_;
  std::mutex mutex_;
};

}  // namespace quobs::board
