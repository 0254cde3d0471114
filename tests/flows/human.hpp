// A player with a person's limits, for telling how hard the waves are: it
// acts on what the screen showed a moment ago, its hand moves the mouse
// only so far in a pass, and it aims a few pixels off. On that older
// picture it goes for the first quob to come down that its hand can still
// get under, and aims the catcher's middle at it.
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

inline constexpr HumanProfile kCasual{"casual", 250, 4};
inline constexpr HumanProfile kGood{"good", 180, 8};
inline constexpr HumanProfile kExpert{"expert", 143, 14};
inline constexpr std::array<HumanProfile, 3> kProfiles{kCasual, kGood, kExpert};

class Human {
 public:
  Human(const HumanProfile& profile, uint32_t seed);

  // What the screen showed after the pass that ended at `ms`.
  void see(const Sight& shown, double ms);
  // The picture the player acts on at `ms`: the last one at least the
  // delay old; false while there is none yet.
  bool seen(double ms, Sight& out);
  // Where the hand puts the mouse for the coming pass, from where it is.
  int move(int mouse_x, double ms);
  // Holds the button to call a quob while it sees fewer than `fewer_than`
  // in the air.
  bool calls(int fewer_than, double ms);

  const HumanProfile& profile() const { return profile_; }

 private:
  double spread();

  HumanProfile profile_;
  std::deque<std::pair<double, Sight>> shown_;  // oldest first
  std::mt19937 noise_;
  int aim_ = -1000;  // the spot aimed at, before the aim's error
  double error_ = 0;
};

// One wave entered by its code at the start of a game and played to its
// end by a player of the profile. `dir` holds the game's data files.
struct WaveRun {
  bool ended = false, won = false;
  int saved = 0, needed = 0, jumped = 0;
  double seconds = 0;
};
WaveRun play_wave_as(const std::filesystem::path& dir, int16_t wave, const std::array<int, 4>& code,
                     const HumanProfile& profile, uint32_t seed);

// Wins of every profile in every wave over seeds 1..seeds, played on up to
// `threads` threads, each in a folder of its own with a copy of the data
// files found in `data`.
struct WinTable {
  int seeds = 0;
  std::vector<int16_t> waves;
  std::array<std::vector<int>, kProfiles.size()> wins;  // [profile][wave index]
  int unfinished = 0;  // games that never got to the wave's outcome
};
WinTable win_table(const std::filesystem::path& data, const std::vector<ShippedWave>& waves,
                   int seeds, unsigned threads);
// The table as markdown: a row per wave, a column per profile.
std::string markdown(const WinTable& table);

}  // namespace quobs::testing
