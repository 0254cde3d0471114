// Ranks that cost the same at any size of the table. An entry's rank is
// one more than the number of entries better than it (a higher score, or
// the same score stored earlier). Counting those rows would take a time
// that grows with the table, so the counts are kept instead, in bands of
// the sort order, one row a band, in `rank_counts` (table_key, level,
// band, sub, n):
//
//   levels 0 to 7: the entries whose score >> 28, 24, ..., 4, 0 is `band`
//   (sub 0): each band of a level holds 16 of the next level's;
//   levels 8 and 9: the entries of score `band` whose id >> 16, 8 is
//   `sub`: each block of level 8 holds 256 of level 9's.
//
// The better entries are then one short index range a level (the bands
// beside the entry's own within the band above it: at most 15 rows, 255
// for the blocks; a score's blocks of level 8 are one for every 65536
// ids) and a count of at most 255 rows of the entry's own block of 256
// ids. Every band belongs to one table (`table_key`: a mode, or a mode
// and day), and only the entries the table shows are counted in it
// (kPublic): an entry taken out subtracts its counts, one put back adds
// them. A table sorted lowest first (a time trial's seconds) keeps its
// order negated, so that every table's better entries are the higher. A
// change of this layout is a new schema step that empties `rank_counts`
// and fills it again (fill_counts_sql()).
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

// The entries a public table shows, and so counts: neither held for an
// operator nor hidden by one (the condition of the `entries_by_table`
// index, written the same way so that the index serves it).
inline constexpr char kPublic[] = "flagged = 0 AND hidden = 0";

// Statements that fill `rank_counts`, empty, from every entry there is
// (`where`: only those it holds, when not empty).
std::string fill_counts_sql(const std::string& where);

}  // namespace quobs::board::ranks
