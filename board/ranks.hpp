// Ranks that cost the same at any size of the table. An entry's rank is
// one more than the number of entries better than it (a higher score, or
// the same score stored earlier). Counting those rows would take a time
// that grows with the table, so the counts are kept instead, in bands of
// the sort order, one row a band, in `rank_counts`:
//
//   levels 0 to 3: the entries whose score >> 24, >> 16, >> 8 and >> 0 is
//   `band` (every band of a level holds 256 of the next level's);
//   level 4: the entries of score `band` whose id >> 12 is `sub`.
//
// The better entries are then the sums of at most 128 + 3 x 255 band rows
// above the entry's own bands, the level-4 blocks of its score with
// smaller ids, and a count of at most 4096 rows of its own block. Every
// band belongs to one table (`table_key`: the waves now; a mode or a day
// later), and only the entries the table shows are counted in it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>

#include "board/sql.hpp"

namespace quobs::board::ranks {

// Counts to add to the bands, added in one order whatever order the
// entries came in, so that writers sharing a database never wait on each
// other's band rows in a circle.
class Counts {
 public:
  // `n` entries (1 for one stored, -1 for one taken out of the table).
  void add(const std::string& table, int64_t score, int64_t id, int64_t n = 1);
  void add(const Counts& other);
  void apply(Connection& c) const;
  bool empty() const { return delta_.empty(); }

 private:
  std::map<std::tuple<std::string, int, int64_t, int64_t>, int64_t> delta_;
};

// The rank of the entry (`score`, `id`) in `table`, counted on `c`.
int64_t rank_of(Connection& c, const std::string& table, int64_t score, int64_t id);
// The number of entries in `table`.
int64_t entries_in(Connection& c, const std::string& table);

}  // namespace quobs::board::ranks
