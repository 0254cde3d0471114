// A recorded game: the input script a window run writes, with the lines
// that say what it was played on. All of them are comments to the script
// reader, so a recording plays with --input and --playback like any script:
//
//   # seed N                         the seed of the random numbers (first line)
//   # game quobs VERSION data DIGEST the game version and its data files
//   # table HEX                      the high-score file as the game found it
//   # options L1 L2 L3               the options the game started with, when
//                                    it started with the player's kept ones
//   T mouse X Y B / T key NAME ...   the input
//   # end T                          where the run ended
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/common/script_player.hpp"
#include "pc/dos.hpp"
#include "state/menu_roles.hpp"

namespace quobs::recording {

// The high-score file holds nine records of 16 bytes; a recording keeps
// no more of it than that.
constexpr size_t kRecordedTableBytes = 144;

// The digest of the data files as the game finds them through `dos`
// (SHA-256 in hex over each shipped file's name, length and bytes).
std::string data_digest(const pc::Dos& dos);

// The first bytes of the high-score file as the game would read it now
// (none when there is no file).
std::vector<uint8_t> current_table(const pc::Dos& dos);

// "# game quobs VERSION data DIGEST"
std::string game_line(std::string_view version, std::string_view digest);
// "# table HEX"
std::string table_line(const std::vector<uint8_t>& table);
// "# options L1 L2 L3"
std::string options_line(const OptionValues& v);
// The first lines of a recording of a game about to start on `dos` (with
// `options` in force from its start, when given), each ending in a newline.
std::string recording_head(uint32_t seed, const pc::Dos& dos,
                           const std::optional<OptionValues>& options = std::nullopt);

// A text that is not a whole recording; what() says why, naming the line.
class RecordingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Recording {
  uint32_t seed = 0;
  bool has_game_line = false;
  std::string version;      // as the game line names it
  std::string data_digest;  // as the game line names it
  std::vector<uint8_t> table;
  // The options the game started with; none: the menu file's own.
  std::optional<OptionValues> options;
  double end_ms = 0;
  bool has_end_line = false;
  std::vector<hosts::ScriptEvent> events;  // in time order
};

// Whether a recording must have its end line. A run killed or crashed
// leaves its head and its input without one; it still plays.
enum class EndLine { required, optional };

// Reads a recording. A recording starts with its seed line, has an end
// line (unless `end` is optional), at most one game, one table and one
// options line (its values within the options lines' ranges), and input
// lines the script reader takes; anything else throws RecordingError.
Recording parse_recording(std::string_view text, EndLine end = EndLine::required);

// True when `text` starts as the game starts a recording: its seed line,
// then a game line among the comment lines before the first input.
bool starts_as_recording(std::string_view text);

// The digest of the game a recording plays: its seed, table, options,
// input and end, whatever its comments say. Two recordings with the same game digest
// replay to the same game.
std::string game_digest(const Recording& r);
// The digest of the same game's first `until_ms` milliseconds: a longer
// recording of one run has the same digest up to any moment of the shorter.
std::string game_digest_until(const Recording& r, double until_ms);

}  // namespace quobs::recording
