#include "board/ranks.hpp"

#include <limits>
#include <vector>

namespace quobs::board::ranks {

namespace {

// The levels, coarsest first: bands of the score, then blocks of ids
// among the entries of one score. Each band of a level holds 16 of the
// next level's (256 for the blocks), so a rank sums at most 15 (255) rows
// a level; the first level's bands are all there are (8 for scores below
// 2^31; a score's first blocks are one for every 65536 ids). Every level
// is a row more to write for each entry stored, and the rows of the finer
// levels are spread over the whole table: fewer, wider blocks keep a
// store's pages few where a rank's sums stay short.
constexpr int kScoreShifts[] = {28, 24, 20, 16, 12, 8, 4, 0};
constexpr int kIdShifts[] = {16, 8};
constexpr int kScoreLevels = static_cast<int>(std::size(kScoreShifts));
constexpr int kLevels = kScoreLevels + static_cast<int>(std::size(kIdShifts));
constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
constexpr int64_t kLeast = std::numeric_limits<int64_t>::min();

const Statement kAddCount{
    "add_rank_count",
    "INSERT INTO rank_counts (table_key, level, band, sub, n) VALUES ($1, $2, $3, $4, $5) "
    "ON CONFLICT (table_key, level, band, sub) DO UPDATE SET n = rank_counts.n + excluded.n"};
const Statement kEntriesIn{
    "entries_in", "SELECT COALESCE(SUM(n), 0) FROM rank_counts WHERE table_key = $1 AND level = 0"};

// One range of one index a level, then a count within the entry's own
// block: $1 the table; for each level of the score the bands from, to;
// for each level of ids the score and the blocks from, to (the score
// equal, so that the range is one of the index); then the score and the
// ids the entry's block starts at and its own.
const Statement& better_entries() {
  static const std::string sql = [] {
    std::string s = "SELECT ";
    int p = 2;
    auto param = [&p] { return "$" + std::to_string(p++); };
    const std::string sum = "(SELECT COALESCE(SUM(n), 0) FROM rank_counts WHERE table_key = $1 ";
    for (int level = 0; level < kLevels; ++level) {
      s += sum + "AND level = " + std::to_string(level);
      if (level < kScoreLevels) {
        s += " AND band BETWEEN " + param();
        s += " AND " + param() + ") + ";
      } else {
        s += " AND band = " + param();
        s += " AND sub BETWEEN " + param();
        s += " AND " + param() + ") + ";
      }
    }
    s += "(SELECT COUNT(*) FROM entries WHERE table_key = $1 AND ";
    s += kPublic;
    s += " AND score = " + param();
    s += " AND id >= " + param();
    s += " AND id < " + param() + ")";
    return s;
  }();
  static const Statement statement{"better_entries", sql.c_str()};
  return statement;
}

int64_t to_int(const std::string& s) { return std::stoll(s); }

}  // namespace

void Counts::add(const std::string& table, int64_t score, int64_t id, int64_t n) {
  for (int level = 0; level < kScoreLevels; ++level)
    delta_[{table, level, score >> kScoreShifts[level], 0}] += n;
  for (int k = 0; k < static_cast<int>(std::size(kIdShifts)); ++k)
    delta_[{table, kScoreLevels + k, score, id >> kIdShifts[k]}] += n;
}

void Counts::add(const Counts& other) {
  for (const auto& [band, n] : other.delta_) delta_[band] += n;
}

void Counts::apply(Connection& c) const {
  for (const auto& [band, n] : delta_) {
    if (n == 0) continue;
    const auto& [table, level, value, sub] = band;
    c.run(kAddCount, {table, static_cast<int64_t>(level), value, sub, n});
  }
}

int64_t rank_of(Connection& c, const std::string& table, int64_t score, int64_t id) {
  std::vector<Param> p;
  p.reserve(1 + 3 * kLevels + 3);
  p.emplace_back(table);
  // The bands above the entry's own, within the band of the level above
  // (up to its last).
  for (int level = 0; level < kScoreLevels; ++level) {
    const int64_t band = score >> kScoreShifts[level];
    const int64_t last =
        level == 0 ? kMost
                   : band | ((int64_t{1} << (kScoreShifts[level - 1] - kScoreShifts[level])) - 1);
    p.emplace_back(band + 1);
    p.emplace_back(last);
  }
  // The blocks of the same score with smaller ids, within the block above.
  for (int k = 0; k < static_cast<int>(std::size(kIdShifts)); ++k) {
    const int64_t block = id >> kIdShifts[k];
    const int64_t first =
        k == 0 ? kLeast : (id >> kIdShifts[k - 1]) << (kIdShifts[k - 1] - kIdShifts[k]);
    p.emplace_back(score);
    p.emplace_back(first);
    p.emplace_back(block - 1);
  }
  const int last_shift = kIdShifts[std::size(kIdShifts) - 1];
  p.emplace_back(score);
  p.emplace_back((id >> last_shift) << last_shift);
  p.emplace_back(id);
  return 1 + to_int(c.run(better_entries(), p).at(0).at(0));
}

int64_t entries_in(Connection& c, const std::string& table) {
  return to_int(c.run(kEntriesIn, {table}).at(0).at(0));
}

std::string fill_counts_sql(const std::string& where) {
  // One INSERT ... SELECT a level: its number, its band and sub, grouped.
  auto level_sql = [&where](int level, const std::string& band, const std::string& sub) {
    std::string s = "INSERT INTO rank_counts (table_key, level, band, sub, n) SELECT table_key, ";
    s += std::to_string(level);
    s += ", " + band;
    s += ", " + sub;
    s += ", COUNT(*) FROM entries ";
    if (!where.empty()) s += "WHERE " + where + " ";
    s += "GROUP BY table_key, " + band;
    if (sub != "0") s += ", " + sub;
    s += ";\n";
    return s;
  };
  std::string s;
  for (int level = 0; level < kScoreLevels; ++level)
    s += level_sql(level, "score >> " + std::to_string(kScoreShifts[level]), "0");
  for (int k = 0; k < static_cast<int>(std::size(kIdShifts)); ++k)
    s += level_sql(kScoreLevels + k, "score", "id >> " + std::to_string(kIdShifts[k]));
  return s;
}

}  // namespace quobs::board::ranks
