// What the judge's tests share: games the test player plays, as
// recordings, and what the board's replay of a recording finds (its
// entries with their keys, the results of every mode, the flags).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "judge/judge.hpp"
#include "support/autopilot.hpp"

namespace quobs::testing {

// The build's data folder.
std::filesystem::path data_dir();

struct Judged {
  struct Entry {
    std::string name;
    int32_t score = 0;
    std::string key;
  };
  std::vector<Entry> entries;  // the entries the game wrote to its table
  std::vector<judge::ModeResult> results;
  std::vector<judge::Flag> flags;

  std::vector<std::string> flag_names() const;
};
Judged judge_recording(const std::string& recording);

// A game the test player plays from start-up (seed `seed`, the high-score
// file `table` in its folder, the player's kept `options` in force) by
// `play`, as a recording: the head lines the window writes, the player's
// input and the end line where it stopped.
std::string record(const std::function<void(Driver&)>& play, uint32_t seed = 1,
                   const std::vector<uint8_t>& table = {},
                   const std::optional<OptionValues>& options = std::nullopt);

// From the main menu: the waves begun and played until 600 points,
// then held, and a quit with `name` typed at the high-score entry.
void points_then_quit(Driver& d, const std::string& name);

// The table with one entry of each (name, score), the rest empty.
std::vector<uint8_t> table_of(const std::vector<std::pair<std::string, int32_t>>& entries);

}  // namespace quobs::testing
