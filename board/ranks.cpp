#include "board/ranks.hpp"

namespace quobs::board::ranks {

namespace {

// The shifts of levels 0 to 3, and of the ids in level 4's blocks. The
// schema's step that first filled the bands uses the same numbers.
constexpr int kShift[] = {24, 16, 8, 0};
constexpr int kLevels = 4;
constexpr int kIdShift = 12;

const Statement kAddCount{
    "add_rank_count",
    "INSERT INTO rank_counts (table_key, level, band, sub, n) VALUES ($1, $2, $3, $4, $5) "
    "ON CONFLICT (table_key, level, band, sub) DO UPDATE SET n = rank_counts.n + excluded.n"};
// Summed band by band (a range of one index each), then the own block.
const Statement kBetter{
    "better_entries",
    "SELECT (SELECT COALESCE(SUM(n), 0) FROM rank_counts WHERE table_key = $1 AND level = 0 "
    "AND band > $2)"
    " + (SELECT COALESCE(SUM(n), 0) FROM rank_counts WHERE table_key = $1 AND level = 1 "
    "AND band > $3 AND band <= $4)"
    " + (SELECT COALESCE(SUM(n), 0) FROM rank_counts WHERE table_key = $1 AND level = 2 "
    "AND band > $5 AND band <= $6)"
    " + (SELECT COALESCE(SUM(n), 0) FROM rank_counts WHERE table_key = $1 AND level = 3 "
    "AND band > $7 AND band <= $8)"
    " + (SELECT COALESCE(SUM(n), 0) FROM rank_counts WHERE table_key = $1 AND level = 4 "
    "AND band = $9 AND sub < $10)"
    " + (SELECT COUNT(*) FROM entries WHERE table_key = $1 AND score = $9 AND id >= $11 "
    "AND id < $12)"};
const Statement kEntriesIn{
    "entries_in", "SELECT COALESCE(SUM(n), 0) FROM rank_counts WHERE table_key = $1 AND level = 0"};

int64_t to_int(const std::string& s) { return std::stoll(s); }

}  // namespace

void Counts::add(const std::string& table, int64_t score, int64_t id, int64_t n) {
  for (int level = 0; level < kLevels; ++level)
    delta_[{table, level, score >> kShift[level], 0}] += n;
  delta_[{table, kLevels, score, id >> kIdShift}] += n;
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
  p.reserve(12);
  p.emplace_back(table);
  p.emplace_back(score >> kShift[0]);
  // Within the band of the level above: up to its last sub-band.
  for (int level = 1; level < kLevels; ++level) {
    const int64_t band = score >> kShift[level];
    p.emplace_back(band);
    p.emplace_back(band | 255);
  }
  const int64_t block = id >> kIdShift;
  p.emplace_back(score);
  p.emplace_back(block);
  p.emplace_back(block << kIdShift);
  p.emplace_back(id);
  return 1 + to_int(c.run(kBetter, p).at(0).at(0));
}

int64_t entries_in(Connection& c, const std::string& table) {
  return to_int(c.run(kEntriesIn, {table}).at(0).at(0));
}

}  // namespace quobs::board::ranks
