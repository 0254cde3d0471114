/*
 * Spots a new high-score entry by comparing the table decoded before and after a file was
 * replaced; passes that replace none skip the reading and decoding.
 */
#include "app/command/table_entry.hpp"

#include <algorithm>

#include "engine/data_files.hpp"

namespace quobs::app {

std::optional<TableEntry> new_entry(const HighScoreTable& before, const HighScoreTable& after) {
  for (size_t i = 0; i < after.size(); ++i) {
    const HighScoreEntry& a = after[i];
    const HighScoreEntry& b = before[i];
    // An insertion pushes the lower entries down, so they differ too and only the first difference
    // counts: scores 90, 50 becoming 90, 70, 50 stop at i = 1, rank 2.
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

TableEntryWatch::TableEntryWatch(const pc::Dos& dos)
    : replaced_(dos.files_replaced()), table_(read(dos)) {}

HighScoreTable TableEntryWatch::read(const pc::Dos& dos) const {
  // The file may not exist yet: the game creates it at start-up.
  if (!dos.exists(data_files::high_scores)) return {};
  return decode_high_scores(dos.read_file(data_files::high_scores));
}

std::optional<TableEntry> TableEntryWatch::check(const pc::Dos& dos) {
  // The count names no file, so a change only prompts a reread; an unchanged table then yields
  // nullopt.
  if (dos.files_replaced() == replaced_) return std::nullopt;
  replaced_ = dos.files_replaced();
  HighScoreTable now = read(dos);
  std::optional<TableEntry> e = new_entry(table_, now);
  // The next comparison starts from this table, so an entry is reported once.
  table_ = now;
  return e;
}

}  // namespace quobs::app
