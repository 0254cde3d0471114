/*
 * Hands each finished pass to the key, the flags and the results, and merges the wave games'
 * results with the others by time.
 */
#include "judge/judge.hpp"

#include <algorithm>

namespace quobs::judge {

void Judge::after_pass(const Game& g, double now_ms) {
  // The key goes first: results_ may ask it for the hash before this pass, which is set aside only
  // here.
  key_.after_pass(g);
  flags_.after_pass(g);
  results_.after_pass(g, now_ms);
}

void Judge::finish(const Game& g, double now_ms) { results_.finish(g, now_ms); }

std::string Judge::entry_key(int32_t score, bool pass_ended) const {
  const std::string result = "entry " + std::to_string(score);
  return pass_ended ? key_.key_before_last_pass(result) : key_.key_now(result);
}

std::vector<ModeResult> Judge::results(const std::vector<ModeResult>& wave_games) const {
  std::vector<ModeResult> all = wave_games;
  all.insert(all.end(), results_.results.begin(), results_.results.end());
  // Stable, so at equal times wave games stay ahead.
  std::stable_sort(all.begin(), all.end(),
                   [](const ModeResult& a, const ModeResult& b) { return a.at_ms < b.at_ms; });
  return all;
}

}  // namespace quobs::judge
