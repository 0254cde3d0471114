// Notices the end of a game that has earned a place in the game's own
// high-score table: after a pass in which the game rewrote the table, the
// entry that is new in it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "frontend/high_scores.hpp"
#include "pc/dos.hpp"

namespace quobs::app {

struct TableEntry {
  std::string name;  // as typed, without the blanks that pad it
  int32_t score = 0;
  int rank = 0;  // 1..9 in the game's own table
};

class TableEntryWatch {
 public:
  // The table as it stands when the game starts.
  explicit TableEntryWatch(const pc::Dos& dos);
  // Call after every pass: the entry the game has added since the last
  // call, if it rewrote the table.
  std::optional<TableEntry> check(const pc::Dos& dos);

 private:
  HighScoreTable read(const pc::Dos& dos) const;
  uint64_t replaced_;
  HighScoreTable table_;
};

// The first entry of `after` that differs from the one at its place in
// `before`: where the game inserted its new entry.
std::optional<TableEntry> new_entry(const HighScoreTable& before, const HighScoreTable& after);

}  // namespace quobs::app
