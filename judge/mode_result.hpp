// The result of every kind of play a replay saw, for the tables of each
// mode: a wave game's score, a challenge's survival rate, a time trial's
// time. A result played on other settings than the mode's own is still
// a result (the player is told it), and is ranked in no table.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "judge/game_key.hpp"
#include "state/game.hpp"

namespace quobs::judge {

struct ModeResult {
  Mode mode = MODE_NONE;  // MODE_WAVES, MODE_CHALLENGE or MODE_TIME_TRIAL
  // Which table: "waves", "challenge 15" (its number of quobs), "time
  // trial 10" (the quobs to get home).
  std::string target;
  // Points (waves), per cent saved (challenge), seconds taken (time trial,
  // to the clock's resolution; -1 when it was lost).
  double value = 0;
  bool completed = true;  // false for a time trial lost to its clock
  bool ranked = true;     // played on the mode's own settings, and completed
  std::string unranked;   // why not ranked, in a few words; empty when ranked
  double at_ms = 0;       // the recording's time when the game ended it
  std::string key;        // GameKey of the game up to this result

  // Fastest first for a time trial; the highest first otherwise.
  bool lower_is_better() const { return mode == MODE_TIME_TRIAL; }
};

// The result of a wave game, from the entry it wrote to the game's table.
ModeResult wave_result(int32_t score, double at_ms, std::string key);

// Follows the challenges and time trials of a replay pass by pass and
// notes the result of every one that ends. The mode's own settings are the
// physics the game starts with (Rules{}: not those of a wave played before,
// nor options applied, in the menus or kept from an earlier game and in
// force from the start) and a challenge of one of the sizes its menu
// offers (the fixed sizes, or the options' own number unchanged). A game held
// behind the menus and resumed is one game; one given up for another (the
// game then has no way back to it) has no result.
class ModeResults {
 public:
  // `key`, when given, has folded in the same pass before each call here,
  // and names each result.
  explicit ModeResults(const GameKey* key = nullptr) : key_(key) {}

  void after_pass(const Game& g, double now_ms);
  // After the run, when it stopped inside a pass (at the recording's end):
  // a game that ended in that pass, its wait for a key cut short.
  void finish(const Game& g, double now_ms);

  std::vector<ModeResult> results;  // in the order the games ended

 private:
  struct Held {
    Mode mode = MODE_NONE;
    int16_t size = 0;  // the challenge's quobs, the time trial's home target
    std::string unranked;
  };
  void begin(const Game& g, Mode mode);
  bool ended(const Game& g) const;
  void end(const Game& g, double now_ms, bool pass_ended);

  const GameKey* key_;
  Mode last_mode_ = MODE_MENU;
  FinishPhase last_finish_ = FinishPhase::playing;
  Held game_;
};

}  // namespace quobs::judge
