// A moment as the board writes it in its table and its log: UTC to the
// second, "2026-12-21T06:30:00Z".
#pragma once

#include <time.h>

#include <chrono>
#include <ctime>
#include <string>

namespace quobs::board {

inline std::string utc_stamp(
    std::chrono::system_clock::time_point t = std::chrono::system_clock::now()) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace quobs::board
