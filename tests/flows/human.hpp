// A player with a person's limits, for telling how hard the waves are: it
// acts on what the screen showed a moment ago, its hand moves the mouse
// only so far in a pass, and it aims a few pixels off. It goes for the
// first quob to come down that its hand can still get under, and aims the
// catcher's middle at it.
//
// It plays in one of two habits. A player still learning takes the late
// picture for the present and calls a quob whenever it sees too few in the
// air, wherever its hand is. A practised one works the late picture
// forward through its own delay (it knows where its hand has been since),
// and calls a quob only when it is ready for one: the hand over the spot
// where a new quob comes down and nothing about to land.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "flows/autopilot.hpp"

namespace quobs::testing {

struct HumanProfile {
  std::string_view name;
  double delay_ms = 0;    // how old the picture is that the player acts on
  int step = 0;           // the most the hand moves the mouse in one pass, pixels
  double aim_spread = 3;  // standard deviation of the aim, pixels
};

inline constexpr HumanProfile kCasual{"casual", 250, 4, 5};
inline constexpr HumanProfile kGood{"good", 180, 8, 3};
inline constexpr HumanProfile kExpert{"expert", 143, 14, 2};
inline constexpr std::array<HumanProfile, 3> kProfiles{kCasual, kGood, kExpert};

enum class Habit {
  present,       // acts on the late picture as if it were now
  anticipating,  // brings the late picture forward to now; calls when ready
};
inline constexpr std::array<Habit, 2> kHabits{Habit::present, Habit::anticipating};
std::string_view habit_name(Habit habit);

// A profile playing in a habit: the six kinds of player the waves are
// judged by, each profile's two habits side by side.
struct HumanPlayer {
  HumanProfile profile;
  Habit habit = Habit::present;
  std::string name() const;
};
inline constexpr std::array<HumanPlayer, kProfiles.size() * kHabits.size()> kPlayers{{
    {kCasual, Habit::present},
    {kCasual, Habit::anticipating},
    {kGood, Habit::present},
    {kGood, Habit::anticipating},
    {kExpert, Habit::present},
    {kExpert, Habit::anticipating},
}};

class Human {
 public:
  Human(const HumanProfile& profile, uint32_t seed) : Human({profile, Habit::present}, seed) {}
  Human(const HumanPlayer& player, uint32_t seed);

  // What the screen showed after the pass that ended at `ms`.
  void see(const Sight& shown, double ms);
  // The picture the player saw at `ms`: the last one at least the delay
  // old; false while there is none yet.
  bool seen(double ms, Sight& out);
  // Where the hand puts the mouse for the coming pass, from where it is.
  int move(int mouse_x, double ms);
  // Holds the button to call a quob while it thinks fewer than
  // `fewer_than` are in the air (and, anticipating, when it is ready).
  bool calls(int fewer_than, int mouse_x, double ms);

  const HumanProfile& profile() const { return player_.profile; }
  Habit habit() const { return player_.habit; }

 private:
  // The playfield the player acts on at `ms`, and how many passes late it
  // thinks that picture is.
  bool acts_on(double ms, Sight& out, double& late_passes);
  // Where a quob leaving the tower now first comes down, and when.
  Landing fresh_landing(float gravity);
  double spread();

  HumanPlayer player_;
  std::deque<std::pair<double, Sight>> shown_;  // oldest first
  std::deque<std::pair<double, int>> hand_;     // the mouse x given for each pass, oldest first
  std::mt19937 noise_;
  int aim_ = -1000;  // the spot aimed at, before the aim's error
  double error_ = 0;
  float fresh_gravity_ = -1;
  Landing fresh_{};
};

// One wave entered by its code at the start of a game and played to its
// end by a player of the profile. `dir` holds the game's data files.
struct WaveRun {
  bool ended = false, won = false;
  int saved = 0, needed = 0, jumped = 0;
  double seconds = 0;
  std::vector<double> saved_at;  // seconds into the wave of each quob home
};
WaveRun play_wave_as(const std::filesystem::path& dir, int16_t wave, const std::array<int, 4>& code,
                     const HumanPlayer& player, uint32_t seed);

// Wins of every player in every wave over seeds 1..seeds, played on up to
// `threads` threads, each in a folder of its own with a copy of the data
// files found in `data`; `waves_file`, when given, is played in place of
// the wave file there.
struct WinTable {
  int seeds = 0;
  std::vector<int16_t> waves;
  std::array<std::vector<int>, kPlayers.size()> wins;  // [player][wave index]
  std::vector<double> mean_seconds, longest_seconds;   // [wave index], over every player's games
  int unfinished = 0;                                  // games that never got to the wave's outcome
  std::vector<WaveRun> runs;  // every game: player by player, wave by wave, seed by seed

  // Per cent of the player's games of the wave that it won.
  double share(size_t player, size_t wave) const;
  // Spearman's rank correlation between the wave number and the player's
  // share (ties take their mean rank); 0 when the shares are all alike.
  double rank_correlation(size_t player) const;
};
WinTable win_table(const std::filesystem::path& data, const std::vector<ShippedWave>& waves,
                   int seeds, unsigned threads, const std::filesystem::path& waves_file = {});
// The table as markdown: a row per wave with each player's share and the
// mean and longest game, then a row of the rank correlations.
std::string markdown(const WinTable& table);
// The difficulty curve a wave file must give, one line for every target
// the table misses (none when all hold):
// - casual, in both habits, wins at least 80 % of each of waves 1 to 3;
// - every player's rank correlation of wave number and share is at most
//   -0.7, and no wave is won more than 15 points more often than the one
//   before it;
// - expert wins at least 20 % of every wave and at most 70 % of each of the
//   last three;
// - good wins at least 10 % of every wave and at most 50 % of the last;
// - casual never wins a wave more than 10 points more often than good in
//   the same habit.
std::vector<std::string> missed_targets(const WinTable& table);

}  // namespace quobs::testing
