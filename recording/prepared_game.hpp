// Setting up a game that plays a recording or an input script: its seed,
// the options it starts with, its input, where it ends and the save folder
// it plays in. The window, the
// page, a headless run and the online table's replay all set their games
// up here, so that a recording plays the same game in each of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "hosts/common/script_player.hpp"
#include "recording/format.hpp"
#include "recording/scratch_folder.hpp"
#include "recording/script.hpp"
#include "state/game.hpp"

namespace quobs::recording {

// What a game is played from: the input of a script, and what a whole
// recording adds to it.
struct Playback {
  std::vector<hosts::ScriptEvent> events;
  std::optional<uint32_t> seed;  // the "# seed N" first line
  bool names_its_game = false;   // a recording with its game line
  std::vector<uint8_t> table;    // the high-score file it started from
  std::optional<double> end_ms;  // where a recording ends
  // The options a recording's game started with (its options line).
  std::optional<OptionValues> options;
};

// An input script or a recording read from `file_name`: a malformed input
// line throws UsageError naming FILE:LINE.
Playback read_playback(std::string_view text, std::string_view file_name);
// A recording already read.
Playback playback_of(const Recording& r);

// Where the game keeps its high-score file.
enum class SaveFolder {
  given,               // the save folder given (a headless run)
  own_for_recordings,  // a folder of its own for a recording that names its
                       // game, the one given for any other script (the window)
  own,                 // a folder of its own (a game fetched, watched or replayed)
};

struct GamePlace {
  SaveFolder folder = SaveFolder::given;
  std::filesystem::path save_dir{};  // the save folder given
  // Where a folder of its own is made: the system's temporary folder
  // unless named.
  std::filesystem::path scratch_parent{};
  std::string_view scratch_prefix = "quobs-";
  std::filesystem::path scratch_at{};  // when set, the folder of its own is made here
  std::optional<uint32_t> seed{};      // asked for: wins over the script's
  // Options to start with (the player's kept ones, --options): win over a
  // recording's.
  std::optional<OptionValues> options{};
};

struct PreparedGame {
  uint32_t seed = kDefaultSeed;
  std::vector<hosts::ScriptEvent> events;
  std::optional<double> end_seconds;  // where a recording ends
  // The options the game starts with; none: the menu file's own.
  std::optional<OptionValues> options;
  std::filesystem::path save_dir;
  // The folder of its own, holding the table the recording started from;
  // removed when the prepared game goes.
  std::unique_ptr<ScratchFolder> scratch;
};

// The seed asked for, else the script's, else kDefaultSeed; a folder of
// its own, when `where` asks for one, holding the recorded table (none
// when the recording started without one). Throws std::runtime_error when
// that folder or its table cannot be made.
PreparedGame prepare_game(Playback p, const GamePlace& where);

// Gives a game made for `p` what it starts from: the seed of its random
// numbers and the options it starts with. Before its start-up.
void set_up(Game& g, const PreparedGame& p);

}  // namespace quobs::recording
