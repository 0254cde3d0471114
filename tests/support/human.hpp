// A player with a person's limits, for telling how hard the waves are: it
// acts on what the screen showed a moment ago, its hand moves the mouse
// only so far in a pass, and it aims a few pixels off. It goes for the
// first quob to come down that its hand can still get under, and aims the
// catcher's middle at it.
//
// It plays in one of three habits. A player still learning takes the late
// picture for the present and calls a quob whenever it sees too few in the
// air, wherever its hand is. A practised one works the late picture
// forward through its own delay (it knows where its hand has been since),
// and calls a quob only when it is ready for one: the hand over the spot
// where a new quob comes down and nothing about to land. A juggler plays as
// the practised one, but against a clock it keeps several quobs up: it
// calls another whenever it has fewer than it can handle in the air and its
// hand is free for a moment, wherever the hand is.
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

#include "support/autopilot.hpp"

namespace quobs::testing {

struct HumanProfile {
  std::string_view name;
  double delay_ms = 0;    // how old the picture is that the player acts on
  int step = 0;           // the most the hand moves the mouse in one pass, pixels
  double aim_spread = 3;  // standard deviation of the aim, pixels
  int keeps_up = 1;       // quobs in the air it can handle when it juggles
};

inline constexpr HumanProfile kCasual{"casual", 250, 4, 5, 2};
inline constexpr HumanProfile kGood{"good", 180, 8, 3, 3};
inline constexpr HumanProfile kExpert{"expert", 143, 14, 2, 4};
inline constexpr std::array<HumanProfile, 3> kProfiles{kCasual, kGood, kExpert};

enum class Habit {
  present,       // acts on the late picture as if it were now
  anticipating,  // brings the late picture forward to now; calls when ready
  juggling,      // anticipating, and keeps several quobs up against a clock
};
inline constexpr std::array<Habit, 3> kHabits{Habit::present, Habit::anticipating, Habit::juggling};
std::string_view habit_name(Habit habit);

// A profile playing in a habit: the nine kinds of player the waves are
// judged by, each profile's habits side by side.
struct HumanPlayer {
  HumanProfile profile;
  Habit habit = Habit::present;
  std::string name() const;
};
inline constexpr std::array<HumanPlayer, kProfiles.size() * kHabits.size()> kPlayers{{
    {kCasual, Habit::present},
    {kCasual, Habit::anticipating},
    {kCasual, Habit::juggling},
    {kGood, Habit::present},
    {kGood, Habit::anticipating},
    {kGood, Habit::juggling},
    {kExpert, Habit::present},
    {kExpert, Habit::anticipating},
    {kExpert, Habit::juggling},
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
  // `fewer_than` are in the air (and, anticipating, when it is ready); a
  // juggler against the clock also while it has fewer up than it can
  // handle and its hand is free.
  bool calls(int fewer_than, int mouse_x, double ms);
  // Whether the wave it plays now has a clock.
  void against_the_clock(bool clock) { clock_ = clock; }

  const HumanProfile& profile() const { return player_.profile; }
  Habit habit() const { return player_.habit; }

 private:
  // The playfield the player acts on at `ms`, and how many passes late it
  // thinks that picture is.
  bool acts_on(double ms, Sight& out, double& late_passes);
  // Where a quob leaving the tower now first comes down, and when.
  Landing fresh_landing(float gravity);
  double spread();
  // Where the hand heads for: the spot aimed at, with the aim's error.
  int goal() const;

  HumanPlayer player_;
  std::deque<std::pair<double, Sight>> shown_;  // oldest first
  std::deque<std::pair<double, int>> hand_;     // the mouse x given for each pass, oldest first
  std::mt19937 noise_;
  int aim_ = -1000;  // the spot aimed at, before the aim's error
  double error_ = 0;
  float fresh_gravity_ = -1;
  Landing fresh_{};
  bool clock_ = false;
};

// Sets the player and the style up for the wave the game has just loaded:
// a person calls a quob when the sky is empty, and in a race against the
// clock with quobs to spare when no more than one is up.
void ready_for_wave(const Session& session, Human& human, PlayStyle& style);

// One wave entered by its code at the start of a game and played to its
// end by a player of the profile. `dir` holds the game's data files.
struct WaveRun {
  bool ended = false, won = false;
  int saved = 0, needed = 0, jumped = 0;
  int time_limit = 0;      // seconds, as the wave set it; 0 = no clock
  double mean_in_air = 0;  // quobs in the air, on average over the wave's passes
  double seconds = 0;
  std::vector<double> saved_at;  // seconds into the wave of each quob home
};
WaveRun play_wave_as(const std::filesystem::path& dir, int16_t wave, const std::array<int, 4>& code,
                     const HumanPlayer& player, uint32_t seed);

// Wins of every player in every wave over `seeds` seeds from `first_seed`
// on, played on up to `threads` threads, each in a folder of its own with a
// copy of the data files found in `data`; `waves_file`, when given, is
// played in place of the wave file there.
struct WinTable {
  int seeds = 0;
  uint32_t first_seed = 1;
  std::vector<int16_t> waves;
  std::vector<bool> timed;                             // [wave index]: the wave has a clock
  std::array<std::vector<int>, kPlayers.size()> wins;  // [player][wave index]
  std::vector<double> mean_seconds, longest_seconds;   // [wave index], over every player's games
  int unfinished = 0;                                  // games that never got to the wave's outcome
  std::vector<WaveRun> runs;  // every game: player by player, wave by wave, seed by seed

  // Per cent of the player's games of the wave that it won.
  double share(size_t player, size_t wave) const;
  // Spearman's rank correlation between the wave number and the player's
  // share (ties take their mean rank); 0 when the shares are all alike.
  double rank_correlation(size_t player) const;
  // How many points the profile's best habit wins the wave more often than
  // its worst.
  double habit_spread(const HumanProfile& profile, size_t wave) const;
};
WinTable win_table(const std::filesystem::path& data, const std::vector<ShippedWave>& waves,
                   int seeds, unsigned threads, const std::filesystem::path& waves_file = {},
                   uint32_t first_seed = 1);
// The table as markdown: a row per wave with each player's share, each
// profile's habit spread on a timed wave, and the mean and longest game,
// then a row of the rank correlations.
std::string markdown(const WinTable& table);
// The difficulty curve a wave file must give, one line for every target
// the table misses (none when all hold):
// - casual, in every habit, wins at least 80 % of each of waves 1 to 3;
// - every player's rank correlation of wave number and share is at most
//   -0.7, and no wave is won more than 15 points more often than the one
//   before it;
// - expert wins at least 20 % of every wave and at most 70 % of each of the
//   last three;
// - good wins at least 10 % of every wave and at most 50 % of the last;
// - casual never wins a wave more than 10 points more often than good in
//   the same habit;
// - on a timed wave, no profile's best habit wins more than 30 points more
//   often than its worst (a clock may reward calling quobs, but must not
//   be a rest for it).
std::vector<std::string> missed_targets(const WinTable& table);

}  // namespace quobs::testing
