#include "menus/high_scores.hpp"

#include <algorithm>

#include "engine/data_files.hpp"
#include "engine/numbers.hpp"
#include "menus/text.hpp"

namespace quobs {

namespace {

constexpr size_t kRecordBytes = 16;
constexpr size_t kNameBytes = 12;
constexpr size_t kTableBytes = kRecordBytes * 9;

std::string score_line(const HighScoreEntry& e) {
  // Name bytes of 0 stay in the line; draw_text shows them as blanks.
  return std::string(e.name.begin(), e.name.end()) + number_text(e.score);
}

void show_table(MenuTable& menu_table, const HighScoreTable& table) {
  // A name may hold any typed character, ">" and "/\" too: the lines
  // show name and score as text and are never links or options.
  for (int i = 1; i <= 9; ++i) {
    menu_table.set_plain_text(menus::high_scores, i, score_line(table[static_cast<size_t>(i - 1)]));
  }
}

// The file as it stands, created empty when there is none (or the copy
// held for a run whose table cannot be kept).
std::vector<uint8_t> read_file(const pc::Dos& dos) {
  return dos.read_saved(data_files::high_scores);
}

}  // namespace

HighScoreTable decode_high_scores(const std::vector<uint8_t>& bytes) {
  auto byte_at = [&](size_t i) -> uint8_t { return i < bytes.size() ? bytes[i] : 0; };
  HighScoreTable table;
  for (size_t r = 0; r < table.size(); ++r) {
    size_t base = r * kRecordBytes;
    for (size_t c = 0; c < kNameBytes; ++c) table[r].name[c] = byte_at(base + c);
    uint32_t v = 0;
    for (size_t b = 0; b < 4; ++b)
      v |= static_cast<uint32_t>(byte_at(base + kNameBytes + b)) << (8 * b);
    table[r].score = static_cast<int32_t>(v);
  }
  return table;
}

std::vector<uint8_t> encode_high_scores(const HighScoreTable& table,
                                        const std::vector<uint8_t>& old_bytes) {
  std::vector<uint8_t> out;
  out.reserve(std::max(kTableBytes, old_bytes.size()));
  for (const HighScoreEntry& e : table) {
    out.insert(out.end(), e.name.begin(), e.name.end());
    uint32_t v = static_cast<uint32_t>(e.score);
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<uint8_t>(v >> (8 * b)));
  }
  if (old_bytes.size() > kTableBytes)
    out.insert(out.end(), old_bytes.begin() + kTableBytes, old_bytes.end());
  return out;
}

std::string load_high_scores(pc::Dos& dos, MenuTable& menu_table) {
  pc::SavedFile saved = dos.prepare_saved(data_files::high_scores);
  show_table(menu_table, decode_high_scores(read_file(dos)));
  return saved.why;
}

bool makes_high_scores(const pc::Dos& dos, int32_t score) {
  return decode_high_scores(read_file(dos))[8].score < score;
}

void enter_high_score(pc::Pc& pc, FrameCounter& fc, Session& s, MenuTable& menu_table) {
  std::vector<uint8_t> old_bytes = read_file(pc.dos());
  HighScoreTable table = decode_high_scores(old_bytes);
  show_table(menu_table, table);
  // A tie with the ninth entry does not enter the table.
  if (!(table[8].score < s.score)) return;

  draw_text(pc.vram, 1, 1, "You have made it into the high scores!", 240);
  draw_text(pc.vram, 1, 30, "Enter your name:", 16);
  std::string name = enter_text(pc, fc, s, 136, 30, 12);

  // Below every equal score already in the table.
  size_t pos = 0;
  while (table[pos].score >= s.score) ++pos;
  for (size_t i = 8; i > pos; --i) table[i] = table[i - 1];
  HighScoreEntry entry;
  entry.name.fill(' ');
  std::copy_n(name.begin(), std::min(name.size(), kNameBytes), entry.name.begin());
  entry.score = s.score;
  table[pos] = entry;

  // Written beside the old file and renamed over it, so a failed write
  // leaves the old table in place and raises the error. A table that
  // cannot be kept keeps the entry for this run only.
  pc.dos().write_saved(data_files::high_scores, encode_high_scores(table, old_bytes));
  show_table(menu_table, table);
}

}  // namespace quobs
