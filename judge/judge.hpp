// The observers of a replay together, as the replay calls them: the game
// key, the input flags and the mode results, each fed every pass and (the
// flags) every read of the input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hosts/common/script_player.hpp"
#include "judge/game_key.hpp"
#include "judge/human_limits.hpp"
#include "judge/mode_result.hpp"
#include "state/game.hpp"

namespace quobs::judge {

class Judge {
 public:
  // `events`: the recording's input, in time order; kept by reference.
  explicit Judge(const std::vector<hosts::ScriptEvent>& events) : flags_(events), results_(&key_) {}
  Judge(const Judge&) = delete;
  Judge& operator=(const Judge&) = delete;

  // From the host, after each read of the mouse or the keyboard has taken
  // the events due (the virtual time in seconds).
  void mouse_read(double now) { flags_.mouse_read(now); }
  void keyboard_read(double now) { flags_.keyboard_read(now); }
  // After every pass, before anything else looks at it.
  void after_pass(const Game& g, double now_ms);
  // After the run, when it stopped (at the recording's end) inside a pass.
  void finish(const Game& g, double now_ms);

  // The key of an entry with `score` the game wrote in the pass just seen
  // (`pass_ended`), or in the pass the run stopped in.
  std::string entry_key(int32_t score, bool pass_ended) const;

  // Every result, the wave games' (from their entries) among those of the
  // challenges and time trials, in the order they ended.
  std::vector<ModeResult> results(const std::vector<ModeResult>& wave_games) const;
  std::vector<Flag> flags() const { return flags_.flags(); }

 private:
  GameKey key_;
  InputFlags flags_;
  ModeResults results_;
};

}  // namespace quobs::judge
