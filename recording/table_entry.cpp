/*
 * Finds a newly earned entry by comparing two readings of the high-score table. TableEntryWatch
 * keeps the last table it could read and reads again only when the count of saved writes has
 * moved.
 */
#include "recording/table_entry.hpp"

#include <algorithm>

#include "engine/data_files.hpp"

namespace quobs::recording {

std::optional<TableEntry> new_entry(const HighScoreTable& before, const HighScoreTable& after) {
  for (size_t i = 0; i < after.size(); ++i) {
    const HighScoreEntry& a = after[i];
    const HighScoreEntry& b = before[i];
    if (a.score == b.score && a.name == b.name) continue;
    TableEntry e;
    e.name.assign(a.name.begin(), a.name.end());
    while (!e.name.empty() && (e.name.back() == ' ' || e.name.back() == '\0')) e.name.pop_back();
    e.score = a.score;
    e.rank = static_cast<int>(i) + 1;
    return e;
  }
  return std::nullopt;
}

std::optional<TableEntry> TableEntryWatch::check(const pc::Dos& dos) {
  if (table_ && dos.saved_writes() == writes_) return std::nullopt;
  // Noted before reading, so an unreadable table is not tried again until the next write.
  writes_ = dos.saved_writes();
  HighScoreTable now;
  try {
    now = decode_high_scores(dos.read_saved(data_files::high_scores));
  } catch (const pc::DosError&) {
    // A table that cannot be read is the game's to report, not ours.
    return std::nullopt;
  }
  std::optional<TableEntry> e;
  // The first table read only serves as the one to compare with.
  if (table_) e = new_entry(*table_, now);
  table_ = now;
  return e;
}

}  // namespace quobs::recording
