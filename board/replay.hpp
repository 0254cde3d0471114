// Replaying a recorded game to find what it earned: the game itself runs
// headless on the shipped data, in a scratch folder that holds the
// high-score table the recording started from, and whatever the game
// writes into that table is the result.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "judge/human_limits.hpp"
#include "judge/mode_result.hpp"
#include "recording/format.hpp"

namespace quobs::board {

// One entry the game wrote to its high-score table, with the wave game
// that earned it.
struct Entry {
  std::string name;  // as typed, trailing blanks removed
  int32_t score = 0;
  int16_t start_wave = 0;    // the wave the game started at
  int16_t reached_wave = 0;  // the last wave it played
  int64_t length_ms = 0;     // from the start of its first wave to the entry
  double at_ms = 0;          // the recording's time when the game wrote it
  // What the game did up to the name's prompt (judge/game_key.hpp): the
  // same for every recording of this game, whatever the name typed.
  std::string key;
};

struct Replay {
  std::vector<Entry> entries;  // in the order the game wrote them
  // What the recording earned when it wrote no entry: the best wave game
  // seen (its highest score), or zeros.
  Entry earned;
  double cpu_ms = 0;  // the replay's CPU time
  // Every game's result for the table of its mode, in the order the games
  // ended: a wave game's for each entry, each challenge's and time trial's.
  std::vector<judge::ModeResult> results;
  // What no person could have done (judge/human_limits.hpp); none is a
  // refusal.
  std::vector<judge::Flag> flags;
  // The line the game wrote when it stopped on its error screen (a data
  // file it could not read, a table it could not write), else empty. The
  // data files are the server's and the recorded table reads whatever its
  // bytes, so such a replay says nothing about the recording.
  std::string error;
};

struct ReplayLimits {
  double max_game_ms = 2.0 * 60 * 60 * 1000;  // the longest recording replayed
  double max_cpu_ms = 20000;                  // CPU time a replay may take
};

// The recording asks for more than the limits allow.
class TooLong : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Plays `r` to its end on the data in `data_dir`, in a fresh folder under
// `scratch_root` (removed afterwards). Throws TooLong past the limits.
Replay replay(const recording::Recording& r, const std::filesystem::path& data_dir,
              const std::filesystem::path& scratch_root, const ReplayLimits& limits);

}  // namespace quobs::board
