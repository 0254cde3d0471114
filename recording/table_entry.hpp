// Notices the end of a game that has earned a place in the game's own
// high-score table: after a pass in which the game rewrote the table, the
// entry that is new in it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "menus/high_scores.hpp"
#include "pc/dos.hpp"

namespace quobs::recording {

struct TableEntry {
  std::string name;  // as typed, without the blanks that pad it
  int32_t score = 0;
  int rank = 0;  // 1..9 in the game's own table
};

class TableEntryWatch {
 public:
  // Call after every pass of the game (its start-up has prepared the
  // table): the entry the game has added since the last call, if it
  // wrote the table meanwhile.
  std::optional<TableEntry> check(const pc::Dos& dos);

 private:
  uint64_t writes_ = 0;
  std::optional<HighScoreTable> table_;
};

// The first entry of `after` that differs from the one at its place in
// `before`: the game inserts one entry at a time, so that is where it put
// its new one (or one equal to it). The window, the page and the online
// table all find a game's entry with it.
std::optional<TableEntry> new_entry(const HighScoreTable& before, const HighScoreTable& after);

}  // namespace quobs::recording
