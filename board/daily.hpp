// The daily game: each UTC day one game (a mode and a seed) that every
// player plays, named by an HMAC of the date under the server's secret,
// so that nobody knows a day's game before the day begins. A result of the
// day's seed in the day's mode counts in the day's table when its
// recording reaches the server before the day's end and a grace after it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quobs::board {

using SystemTime = std::chrono::system_clock::time_point;
// Where the server reads the time: the system clock, or a test's.
using WallClock = std::function<SystemTime()>;

// A mode a day can name: its name for players and its table.
struct DailyMode {
  std::string mode;    // "waves", "challenge", "time trial"
  std::string target;  // the table of the mode's results: "waves", "challenge 25", ...
};

struct DailyGame {
  std::string date;   // "2027-01-03"
  std::string table;  // "daily 2027-01-03"
  DailyMode mode;
  uint32_t seed = 0;
  SystemTime begins, ends;  // the UTC day: midnight to midnight
};

class DailyGames {
 public:
  // `secret`: the server's (never shown); `modes`: what a day can name.
  DailyGames(std::string secret, std::vector<DailyMode> modes);

  DailyGame of_day(std::chrono::sys_days day) const;
  DailyGame today(SystemTime now) const;
  // The day whose table a result of the game `seed`, in `target`'s table,
  // counts in when its recording came at `received`: the day of that seed
  // and mode, if it has begun and its end plus `grace` has not passed.
  std::optional<DailyGame> counted_day(uint32_t seed, const std::string& target,
                                       SystemTime received, std::chrono::minutes grace) const;

 private:
  std::string secret_;
  std::vector<DailyMode> modes_;
};

// What a day can name on the game's data in `data_dir`: the waves, the
// challenge of the options' own number of quobs and the time trial of its
// menu's own number to get home, as the menu file ships them (the settings
// every mode's table ranks). Throws std::runtime_error when the file
// cannot be read.
std::vector<DailyMode> daily_modes(const std::filesystem::path& data_dir);

// "YYYY-MM-DD", a date of the calendar; nothing else.
std::optional<std::chrono::sys_days> parse_day(std::string_view text);
std::string day_text(std::chrono::sys_days day);

// The secret from `file` (its bytes, trailing blanks and line ends
// dropped), else from `env_value` (the environment's QUOBS_BOARD_SECRET);
// empty when neither is given. Throws recording::UsageError for a file
// that cannot be read or a secret shorter than 16 bytes.
std::string daily_secret(const std::string& file, const char* env_value);

}  // namespace quobs::board
