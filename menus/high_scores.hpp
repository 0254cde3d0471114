// The high-score table.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "pc/pc.hpp"
#include "state/frame_counter.hpp"
#include "state/menu_table.hpp"
#include "state/session.hpp"

namespace quobs {

struct HighScoreEntry {
  std::array<uint8_t, 12> name{};
  int32_t score = 0;
};
using HighScoreTable = std::array<HighScoreEntry, 9>;

// The table from the file's bytes; missing bytes read as zero.
HighScoreTable decode_high_scores(const std::vector<uint8_t>& bytes);
// The file's new bytes: the nine records, then whatever followed them.
std::vector<uint8_t> encode_high_scores(const HighScoreTable& table,
                                        const std::vector<uint8_t>& old_bytes);
// Shows the table from the file (created empty when missing, or started
// from the data folder's table) in the high-score menu. Returns why the
// table will not be kept this run (the file or its folder is read-only, a
// link names nothing), empty when it will be.
std::string load_high_scores(pc::Dos& dos, MenuTable& menu_table);
// Whether `score` would enter the table in the file: it beats the ninth
// entry.
bool makes_high_scores(const pc::Dos& dos, int32_t score);
// Shows the table from the file; a score of the session that makes it is
// typed in with enter_text (counting frames as it waits), stored in the
// file and shown.
void enter_high_score(pc::Pc& pc, FrameCounter& fc, Session& s, MenuTable& menu_table);

}  // namespace quobs
