#include "board/storage.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>

#include "board/gzip.hpp"
#include "board/names.hpp"
#include "board/ranks.hpp"
#include "board/sql.hpp"
#include "board/utc.hpp"

namespace quobs::board {

// open_ counts idle and lent connections together. With a limit of 8 and all 8 lent, the caller
// sleeps, with no time limit, until give_back wakes it.
Pool::Lease Pool::take() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [&] { return !idle_.empty() || open_ < limit_; });
  if (!idle_.empty()) {
    auto c = std::move(idle_.back());
    idle_.pop_back();
    return Lease(*this, std::move(c));
  }
  // The slot is claimed before the lock is dropped, so that others cannot pass the limit while
  // this connection is being opened. Opening may be slow, and leases can be returned meanwhile.
  ++open_;
  lock.unlock();
  try {
    return Lease(*this, make_());
  } catch (...) {
    // The claimed slot goes back and one waiter is woken to try it; otherwise the limit would
    // shrink with every failed open.
    lock.lock();
    --open_;
    freed_.notify_one();
    throw;
  }
}

void Pool::give_back(std::unique_ptr<Connection> c, bool broken) {
  std::vector<std::unique_ptr<Connection>> dropped;
  {
    std::lock_guard lock(mutex_);
    if (broken || !c) {
      --open_;
      // What broke one connection (the database restarted, the file went)
      // most likely broke the idle ones too: they are made again when needed.
      if (broken) {
        open_ -= idle_.size();
        dropped.swap(idle_);
      }
    } else {
      idle_.push_back(std::move(c));
    }
  }
  freed_.notify_all();
}

namespace {

// The schema, written once: {ID}, {INT64}, {REAL} and {BYTES} stand for
// each database's words. A step, once shipped, never changes; a change
// of the schema is a new step at the end (and kSchemaVersion one more).
const char* const kSchemaSteps[] = {
    R"(
CREATE TABLE runs (
  id {ID},
  game_digest TEXT NOT NULL UNIQUE,
  recording {BYTES} NOT NULL,
  version TEXT NOT NULL,
  data_digest TEXT NOT NULL,
  seed {INT64} NOT NULL,
  recording_ms {INT64} NOT NULL,
  replay_ms {REAL} NOT NULL,
  received_at TEXT NOT NULL
);
CREATE TABLE entries (
  id {ID},
  run_id {INT64} NOT NULL REFERENCES runs (id),
  name TEXT NOT NULL,
  score {INT64} NOT NULL,
  start_wave INTEGER NOT NULL,
  reached_wave INTEGER NOT NULL,
  length_ms {INT64} NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX entries_by_score ON entries (score DESC, id);
CREATE INDEX entries_by_run ON entries (run_id);
)",
    R"(
ALTER TABLE entries ADD COLUMN entry_digest TEXT;
CREATE UNIQUE INDEX entries_by_digest ON entries (entry_digest);
)",
    // A row the health check writes; the rate limit's buckets (seconds
    // by the database's clock), kept here when processes share them.
    R"(
CREATE TABLE board_heartbeat (id INTEGER PRIMARY KEY, at TEXT NOT NULL);
INSERT INTO board_heartbeat (id, at) VALUES (1, '');
CREATE TABLE rate_buckets (
  address TEXT PRIMARY KEY,
  tokens {REAL} NOT NULL,
  at {REAL} NOT NULL,
  taken BOOLEAN NOT NULL
);
)",
    // Every entry in a table (all in the waves' table so far), and the
    // kept counts its rank is summed from (board/ranks.hpp), filled from
    // the entries there are ({FILL_RANK_COUNTS}).
    R"(
ALTER TABLE entries ADD COLUMN table_key TEXT NOT NULL DEFAULT 'waves';
DROP INDEX entries_by_score;
CREATE INDEX entries_by_table ON entries (table_key, score DESC, id);
CREATE TABLE rank_counts (
  table_key TEXT NOT NULL,
  level INTEGER NOT NULL,
  band {INT64} NOT NULL,
  sub {INT64} NOT NULL,
  n {INT64} NOT NULL,
  PRIMARY KEY (table_key, level, band, sub)
) {BY_KEY};
{FILL_RANK_COUNTS}
)",
    // Names kept by their first keeper (board/names.hpp): the name as
    // compared, and SHA-256 of the key it was claimed for.
    R"(
CREATE TABLE names (
  name_key TEXT PRIMARY KEY,
  key_hash TEXT NOT NULL,
  claimed_at TEXT NOT NULL
);
)",
    // A table per mode: the result (points, per cent, seconds) beside the
    // order the table sorts by (`score`, highest first); one entry per
    // game and table (the game key); entries held for an operator
    // (flagged) or taken out by one (hidden), out of the public index and
    // the counts ({FILL_PUBLIC_RANK_COUNTS}); names compared by name_key;
    // recordings kept in their canonical form, compressed, the bytes of
    // each address counted by day; what operators did.
    R"(
ALTER TABLE runs ADD COLUMN stored_as TEXT NOT NULL DEFAULT 'sent';
ALTER TABLE entries ADD COLUMN result {REAL};
ALTER TABLE entries ADD COLUMN game_key TEXT;
ALTER TABLE entries ADD COLUMN name_key TEXT NOT NULL DEFAULT '';
ALTER TABLE entries ADD COLUMN flagged INTEGER NOT NULL DEFAULT 0;
ALTER TABLE entries ADD COLUMN hidden INTEGER NOT NULL DEFAULT 0;
ALTER TABLE entries ADD COLUMN flags TEXT NOT NULL DEFAULT '';
UPDATE entries SET result = score, name_key = LOWER(RTRIM(name));
DROP INDEX entries_by_table;
CREATE INDEX entries_by_table ON entries (table_key, score DESC, id) WHERE flagged = 0 AND hidden = 0;
CREATE UNIQUE INDEX entries_by_game ON entries (table_key, game_key);
CREATE INDEX entries_by_name ON entries (name_key, table_key, score DESC, id);
CREATE INDEX entries_held ON entries (id) WHERE flagged = 1;
CREATE TABLE address_bytes (
  address TEXT NOT NULL,
  day TEXT NOT NULL,
  bytes {INT64} NOT NULL,
  PRIMARY KEY (address, day)
);
CREATE TABLE admin_log (
  id {ID},
  at TEXT NOT NULL,
  action TEXT NOT NULL,
  entry_id {INT64} NOT NULL,
  old_value TEXT NOT NULL,
  new_value TEXT NOT NULL
);
DELETE FROM rank_counts;
{FILL_PUBLIC_RANK_COUNTS}
)",
};
static_assert(std::size(kSchemaSteps) == static_cast<size_t>(kSchemaVersion),
              "one schema step for every version");

// The statements, the same text for both databases.
const Statement kSchemaVersionOf{"schema_version", "SELECT version FROM board_schema"};
const Statement kFirstSchemaVersion{"first_schema_version",
                                    "INSERT INTO board_schema (version) VALUES (0)"};
const Statement kSetSchemaVersion{"set_schema_version", "UPDATE board_schema SET version = $1"};
const Statement kInsertRun{
    "insert_run",
    "INSERT INTO runs (game_digest, recording, version, data_digest, seed, recording_ms, "
    "replay_ms, received_at, stored_as) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) "
    "ON CONFLICT (game_digest) DO NOTHING RETURNING id"};
const Statement kRunOfGame{"run_of_game", "SELECT id FROM runs WHERE game_digest = $1"};
const Statement kDeleteRun{"delete_run", "DELETE FROM runs WHERE id = $1"};
// The columns entry_of() reads.
#define QUOBS_ENTRY                                                                  \
  "e.id, e.name, e.score, e.start_wave, e.reached_wave, e.length_ms, e.created_at, " \
  "e.table_key, e.result, e.flagged, e.hidden"
#define QUOBS_PUBLIC " AND e.flagged = 0 AND e.hidden = 0 "
const Statement kInsertEntry{
    "insert_entry",
    "INSERT INTO entries (run_id, table_key, name, name_key, score, result, start_wave, "
    "reached_wave, length_ms, created_at, entry_digest, game_key, flagged, flags) VALUES ($1, $2, "
    "$3, $4, $5, $6, $7, $8, $9, $10, NULLIF($11, ''), NULLIF($12, ''), $13, $14) "
    "ON CONFLICT DO NOTHING RETURNING id"};
const Statement kEntryOfGame{"entry_of_game",
                             "SELECT " QUOBS_ENTRY
                             " FROM entries e WHERE e.table_key = $1 AND e.game_key = $2"};
const Statement kEntryOfDigest{"entry_of_digest",
                               "SELECT " QUOBS_ENTRY " FROM entries e WHERE e.entry_digest = $1"};
const Statement kBest{"best",
                      "SELECT " QUOBS_ENTRY " FROM entries e WHERE e.table_key = $1" QUOBS_PUBLIC
                      "ORDER BY e.score DESC, e.id LIMIT $2"};
// A page after an entry, and the entries before one, each as two ranges
// of the table's index (the rest of the entry's own score, then the
// scores beyond it), never an offset.
const Statement kWorseSameScore{
    "worse_same_score", "SELECT " QUOBS_ENTRY " FROM entries e WHERE e.table_key = $1" QUOBS_PUBLIC
                        "AND e.score = $2 AND e.id > $3 ORDER BY e.id LIMIT $4"};
const Statement kWorseScores{
    "worse_scores", "SELECT " QUOBS_ENTRY " FROM entries e WHERE e.table_key = $1" QUOBS_PUBLIC
                    "AND e.score < $2 ORDER BY e.score DESC, e.id LIMIT $3"};
const Statement kBetterSameScore{
    "better_same_score", "SELECT " QUOBS_ENTRY " FROM entries e WHERE e.table_key = $1" QUOBS_PUBLIC
                         "AND e.score = $2 AND e.id < $3 ORDER BY e.id DESC LIMIT $4"};
const Statement kBetterScores{
    "better_scores", "SELECT " QUOBS_ENTRY " FROM entries e WHERE e.table_key = $1" QUOBS_PUBLIC
                     "AND e.score > $2 ORDER BY e.score, e.id DESC LIMIT $3"};
const Statement kTables{"tables",
                        "SELECT table_key, SUM(n) FROM rank_counts WHERE level = 0 "
                        "GROUP BY table_key HAVING SUM(n) > 0"};
// The tables a name has entries in, one index step each.
const Statement kNameTableAfter{"name_table_after",
                                "SELECT table_key FROM entries WHERE name_key = $1 AND "
                                "table_key > $2 ORDER BY table_key LIMIT 1"};
const Statement kNameBest{"name_best",
                          "SELECT " QUOBS_ENTRY
                          " FROM entries e WHERE e.name_key = $1 AND e.table_key = $2" QUOBS_PUBLIC
                          "ORDER BY e.score DESC, e.id LIMIT 1"};
const Statement kHeld{
    "held", "SELECT " QUOBS_ENTRY " FROM entries e WHERE e.flagged = 1 ORDER BY e.id LIMIT 1000"};
const Statement kEntry{"entry", "SELECT " QUOBS_ENTRY
                                ", r.seed, r.version, r.recording_ms, r.replay_ms, e.flags "
                                "FROM entries e JOIN runs r ON r.id = e.run_id WHERE e.id = $1"};
const Statement kSetFlagged{"set_flagged", "UPDATE entries SET flagged = $2 WHERE id = $1"};
const Statement kSetHidden{"set_hidden", "UPDATE entries SET hidden = $2 WHERE id = $1"};
const Statement kRename{"rename", "UPDATE entries SET name = $2, name_key = $3 WHERE id = $1"};
const Statement kLogAdmin{"log_admin",
                          "INSERT INTO admin_log (at, action, entry_id, old_value, new_value) "
                          "VALUES ($1, $2, $3, $4, $5)"};
const Statement kBytesToday{"bytes_today",
                            "SELECT bytes FROM address_bytes WHERE address = $1 AND day = $2"};
const Statement kAddBytes{
    "add_bytes",
    "INSERT INTO address_bytes (address, day, bytes) VALUES ($1, $2, $3) "
    "ON CONFLICT (address, day) DO UPDATE SET bytes = address_bytes.bytes + excluded.bytes"};
#undef QUOBS_PUBLIC
#undef QUOBS_ENTRY
const Statement kHeartbeat{"heartbeat", "UPDATE board_heartbeat SET at = $1 WHERE id = 1"};
// One bucket refilled and, when it holds a whole token, one taken, in one
// statement: concurrent sends from one address, through any process, see
// each other's takes.
#define QUOBS_NOW "EXTRACT(EPOCH FROM clock_timestamp())"
#define QUOBS_REFILLED "LEAST($3::float8, b.tokens + GREATEST(0, EXCLUDED.at - b.at) * $2::float8)"
const Statement kTakeToken{
    "take_token",
    "INSERT INTO rate_buckets AS b (address, tokens, at, taken) VALUES ($1, "
    "CASE WHEN $3::float8 >= 1 THEN $3::float8 - 1 ELSE $3::float8 END, " QUOBS_NOW
    ", $3::float8 >= 1) ON CONFLICT (address) DO UPDATE SET "
    "tokens = CASE WHEN " QUOBS_REFILLED " >= 1 THEN " QUOBS_REFILLED " - 1 ELSE " QUOBS_REFILLED
    " END, taken = " QUOBS_REFILLED " >= 1, at = EXCLUDED.at RETURNING taken, tokens"};
// A bucket that has filled up again is the same as none.
const Statement kForgetBuckets{"forget_buckets",
                               "DELETE FROM rate_buckets WHERE tokens + (" QUOBS_NOW
                               " - at) * $1::float8 >= $2::float8"};
#undef QUOBS_REFILLED
#undef QUOBS_NOW
const Statement kRecording{"recording",
                           "SELECT r.recording, r.stored_as FROM entries e JOIN runs r ON "
                           "r.id = e.run_id WHERE e.id = $1 AND e.hidden = 0",
                           true};

int64_t to_int(const std::string& s) { return std::stoll(s); }

// Columns id, name, score, start_wave, reached_wave, length_ms,
// created_at, table_key, result, flagged, hidden.
StoredEntry entry_of(const Row& row) {
  StoredEntry s;
  s.id = to_int(row.at(0));
  s.entry.name = row.at(1);
  s.order = to_int(row.at(2));
  s.entry.start_wave = static_cast<int16_t>(to_int(row.at(3)));
  s.entry.reached_wave = static_cast<int16_t>(to_int(row.at(4)));
  s.entry.length_ms = to_int(row.at(5));
  s.date = row.at(6);
  s.table = row.at(7);
  s.value = row.at(8).empty() ? static_cast<double>(s.order) : std::stod(row.at(8));
  s.entry.score = s.table == "waves" ? static_cast<int32_t>(s.order)
                                     : static_cast<int32_t>(std::lround(s.value));
  s.flagged = row.at(9) == "1";
  s.hidden = row.at(10) == "1";
  return s;
}

// Ranks a page read in order, from the first one's.
void rank_in_order(Connection& c, std::vector<StoredEntry>& page) {
  if (page.empty()) return;
  const int64_t first = ranks::rank_of(c, page[0].table, page[0].order, page[0].id);
  for (size_t i = 0; i < page.size(); ++i) page[i].rank = first + static_cast<int64_t>(i);
}

// More than any recording taken (a canonical one is never longer than the
// text it was made from).
constexpr size_t kLongestRecording = size_t{64} << 20;

// The UTC day of a moment the storage wrote ("2027-01-03").
std::string day_of(const std::string& stamp) { return stamp.substr(0, 10); }

// The rate limit's buckets in this process's memory.
class MemoryBuckets {
 public:
  bool take(const std::string& address, double rate, double burst, double& retry_after) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard lock(mutex_);
    if (buckets_.size() > kMaxAddresses) forget_full(now, rate, burst);
    auto [it, added] = buckets_.try_emplace(address, Bucket{burst, now});
    Bucket& b = it->second;
    refill(b, now, rate, burst);
    if (b.tokens >= 1) {
      b.tokens -= 1;
      return true;
    }
    retry_after = rate > 0 ? (1 - b.tokens) / rate : 3600;
    return false;
  }

 private:
  struct Bucket {
    double tokens;
    std::chrono::steady_clock::time_point at;
  };
  static constexpr size_t kMaxAddresses = 100000;

  static void refill(Bucket& b, std::chrono::steady_clock::time_point now, double rate,
                     double burst) {
    const double s = std::chrono::duration<double>(now - b.at).count();
    b.tokens = std::min(burst, b.tokens + s * rate);
    b.at = now;
  }
  void forget_full(std::chrono::steady_clock::time_point now, double rate, double burst) {
    for (auto it = buckets_.begin(); it != buckets_.end();) {
      refill(it->second, now, rate, burst);
      it = it->second.tokens >= burst ? buckets_.erase(it) : std::next(it);
    }
  }

  std::unordered_map<std::string, Bucket> buckets_;
  std::mutex mutex_;
};

class SqlStorage : public Storage {
 private:
  template <class Fn>
  auto read(Fn fn) {
    auto c = pool_.take();
    try {
      return fn(*c);
    } catch (...) {
      c.broken();
      throw;
    }
  }

  template <class Fn>
  auto in_transaction(Fn fn) {
    auto c = pool_.take();
    try {
      c->begin();
      auto out = fn(*c);
      c->commit();
      return out;
    } catch (...) {
      bool rolled_back = false;
      try {
        c->rollback();
        rolled_back = true;
      } catch (...) {
      }
      // A deadlock or a serialization failure leaves the connection as
      // good as before; any other failure may not.
      try {
        throw;
      } catch (const RetryableError&) {
        if (!rolled_back) c.broken();
        throw;
      } catch (...) {
        c.broken();
        throw;
      }
    }
  }

 public:
  SqlStorage(Dialect dialect, Pool::Make make, size_t connections)
      : dialect_(std::move(dialect)), pool_(std::move(make), connections) {
    in_transaction([&](Connection& c) {
      migrate(c, dialect_, kSchemaVersion);
      return 0;
    });
    writer_ = std::thread([this] { write_runs(); });
  }

  // The writes of many requests share one commit: the writer thread takes
  // every run waiting and stores them in one transaction, each run in a
  // savepoint of its own, so that a run that fails leaves the others (and
  // a failed commit stores none of them). Every request is answered after
  // the commit that holds its run.
  AddedRun add_run(const NewRun& run) override {
    // The queue holds a pointer to this local, and the local a pointer to the caller's run. Both
    // stay alive because get() blocks until the writer has answered, so every queued item must get
    // a value or an exception.
    Pending p{&run, {}};
    auto done = p.done.get_future();
    {
      std::lock_guard lock(queue_mutex_);
      queue_.push_back(&p);
    }
    queue_wake_.notify_one();
    return done.get();
  }

  using Storage::best;
  TablePage best(const std::string& table, int64_t limit,
                 std::optional<std::pair<int64_t, int64_t>> after) override {
    return read([&](Connection& c) {
      TablePage page;
      // One more than asked says whether a page follows.
      std::vector<Row> rows;
      if (!after) {
        rows = c.run(kBest, {table, limit + 1});
      } else {
        rows = c.run(kWorseSameScore, {table, after->first, after->second, limit + 1});
        if (static_cast<int64_t>(rows.size()) <= limit)
          for (Row& row : c.run(kWorseScores, {table, after->first,
                                               limit + 1 - static_cast<int64_t>(rows.size())}))
            rows.push_back(std::move(row));
      }
      for (const Row& row : rows) page.entries.push_back(entry_of(row));
      if (static_cast<int64_t>(page.entries.size()) > limit) {
        page.more = true;
        page.entries.resize(static_cast<size_t>(limit));
      }
      rank_in_order(c, page.entries);
      return page;
    });
  }

  std::optional<std::vector<StoredEntry>> around(int64_t id, int64_t before,
                                                 int64_t after) override {
    return read([&](Connection& c) -> std::optional<std::vector<StoredEntry>> {
      auto rows = c.run(kEntry, {id});
      if (rows.empty()) return std::nullopt;
      const StoredEntry focus = entry_of(rows[0]);
      if (focus.flagged || focus.hidden) return std::nullopt;
      const std::string& t = focus.table;
      std::vector<Row> up = c.run(kBetterSameScore, {t, focus.order, focus.id, before});
      if (static_cast<int64_t>(up.size()) < before)
        for (Row& row :
             c.run(kBetterScores, {t, focus.order, before - static_cast<int64_t>(up.size())}))
          up.push_back(std::move(row));
      std::vector<StoredEntry> out;
      for (auto it = up.rbegin(); it != up.rend(); ++it) out.push_back(entry_of(*it));
      out.push_back(focus);
      std::vector<Row> down = c.run(kWorseSameScore, {t, focus.order, focus.id, after});
      if (static_cast<int64_t>(down.size()) < after)
        for (Row& row :
             c.run(kWorseScores, {t, focus.order, after - static_cast<int64_t>(down.size())}))
          down.push_back(std::move(row));
      for (const Row& row : down) out.push_back(entry_of(row));
      rank_in_order(c, out);
      return out;
    });
  }

  std::vector<TableTotal> tables() override {
    return read([&](Connection& c) {
      std::vector<TableTotal> out;
      for (const Row& row : c.run(kTables, {})) out.push_back({row.at(0), to_int(row.at(1))});
      return out;
    });
  }

  int64_t entry_count(const std::string& table) override {
    return read([&](Connection& c) { return ranks::entries_in(c, table); });
  }

  std::vector<StoredEntry> player(const std::string& name) override {
    return read([&](Connection& c) {
      std::vector<StoredEntry> out;
      const std::string key = name_key(name);
      std::string table;
      for (;;) {
        auto next = c.run(kNameTableAfter, {key, table});
        if (next.empty()) break;
        table = next[0].at(0);
        auto best = c.run(kNameBest, {key, table});
        if (best.empty()) continue;
        out.push_back(entry_of(best[0]));
        out.back().rank = ranks::rank_of(c, table, out.back().order, out.back().id);
      }
      return out;
    });
  }

  std::optional<EntryDetail> entry(int64_t id) override {
    return read([&](Connection& c) -> std::optional<EntryDetail> {
      auto rows = c.run(kEntry, {id});
      if (rows.empty()) return std::nullopt;
      EntryDetail d;
      d.stored = entry_of(rows[0]);
      if (d.stored.hidden) return std::nullopt;
      d.stored.rank = ranks::rank_of(c, d.stored.table, d.stored.order, d.stored.id);
      d.seed = static_cast<uint32_t>(to_int(rows[0].at(11)));
      d.version = rows[0].at(12);
      d.recording_ms = to_int(rows[0].at(13));
      d.replay_ms = std::stod(rows[0].at(14));
      d.flags_json = rows[0].at(15);
      return d;
    });
  }

  std::optional<KeptRecording> kept_recording(int64_t entry_id) override {
    auto rows = read([&](Connection& c) { return c.run(kRecording, {entry_id}); });
    if (rows.empty()) return std::nullopt;
    return KeptRecording{std::move(rows[0][0]), rows[0].at(1) != "sent"};
  }

  int64_t bytes_today(const std::string& address) override {
    return read([&](Connection& c) {
      auto rows = c.run(kBytesToday, {address, day_of(utc_stamp())});
      return rows.empty() ? int64_t{0} : to_int(rows[0].at(0));
    });
  }

  std::vector<StoredEntry> flagged_entries() override {
    return read([&](Connection& c) {
      std::vector<StoredEntry> out;
      for (const Row& row : c.run(kHeld, {})) {
        out.push_back(entry_of(row));
        out.back().rank = ranks::rank_of(c, out.back().table, out.back().order, out.back().id);
      }
      return out;
    });
  }

  AdminChange admin(const std::string& action, int64_t id, const std::string& name) override {
    return in_transaction([&](Connection& c) {
      AdminChange out;
      auto rows = c.run(kEntry, {id});
      if (rows.empty()) return out;
      out.found = true;
      const StoredEntry e = entry_of(rows[0]);
      const bool was_public = !e.flagged && !e.hidden;
      bool flagged = e.flagged, hidden = e.hidden;
      if (action == "clear") {
        out.old_value = e.flagged ? "flagged" : "not flagged";
        out.new_value = "not flagged";
        flagged = false;
        c.run(kSetFlagged, {id, int64_t{0}});
      } else if (action == "hide" || action == "show") {
        out.old_value = e.hidden ? "hidden" : "shown";
        hidden = action == "hide";
        out.new_value = hidden ? "hidden" : "shown";
        c.run(kSetHidden, {id, int64_t{hidden ? 1 : 0}});
      } else if (action == "rename") {
        out.old_value = e.entry.name;
        out.new_value = name;
        c.run(kRename, {id, name, name_key(name)});
      } else {
        throw StorageError("no operator's action '" + action + "'");
      }
      out.changed = out.old_value != out.new_value;
      const bool now_public = !flagged && !hidden;
      if (was_public != now_public) {
        ranks::Counts counts;
        counts.add(e.table, e.order, e.id, now_public ? 1 : -1);
        counts.apply(c);
      }
      c.run(kLogAdmin, {utc_stamp(), action, id, out.old_value, out.new_value});
      return out;
    });
  }

  bool name_claimed(const std::string& name) override {
    return read([&](Connection& c) { return board::name_claimed(c, name); });
  }

  std::string kind() const override { return dialect_.name; }

  void check_writable() override {
    std::lock_guard lock(check_mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (!checked_ || now - checked_at_ >= kCheckEvery || write_failed_.exchange(false)) {
      check_error_.clear();
      try {
        in_transaction([&](Connection& c) {
          c.run(kHeartbeat, {utc_stamp()});
          return 0;
        });
      } catch (const StorageError& e) {
        check_error_ = e.what();
      }
      checked_ = true;
      checked_at_ = std::chrono::steady_clock::now();
    }
    if (!check_error_.empty()) throw StorageError(check_error_);
  }

  bool take_token(const std::string& address, double rate, double burst,
                  double& retry_after) override {
    if (burst <= 0) return true;
    if (!dialect_.shared_buckets) return memory_buckets_.take(address, rate, burst, retry_after);
    forget_buckets(rate, burst);
    auto row = in_transaction([&](Connection& c) {
      c.relaxed_commit();
      return c.run(kTakeToken, {address, rate, burst}).at(0);
    });
    if (row.at(0) == "t") return true;
    retry_after = rate > 0 ? (1 - std::stod(row.at(1))) / rate : 3600;
    return false;
  }

  // Runs still queued are stored before the join returns, because the writer leaves only when the
  // queue is empty. The flag is set under the mutex so that the writer cannot miss it between its
  // check and its sleep.
  ~SqlStorage() override {
    {
      std::lock_guard lock(queue_mutex_);
      stopping_ = true;
    }
    queue_wake_.notify_one();
    if (writer_.joinable()) writer_.join();
  }

 private:
  // Once a minute at most, the buckets that are full again go.
  void forget_buckets(double rate, double burst) {
    {
      std::lock_guard lock(forget_mutex_);
      const auto now = std::chrono::steady_clock::now();
      if (now < forget_at_) return;
      forget_at_ = now + std::chrono::minutes(1);
    }
    if (rate > 0)
      in_transaction([&](Connection& c) {
        c.relaxed_commit();
        c.run(kForgetBuckets, {rate, burst});
        return 0;
      });
  }

  struct Pending {
    const NewRun* run;
    std::promise<AddedRun> done;
  };
  // Bounds one transaction: 300 waiting runs make a batch of 256 and then one of 44, plus whatever
  // arrived meanwhile.
  static constexpr size_t kMostRunsACommit = 256;

  void write_runs() {
    for (;;) {
      std::vector<Pending*> batch;
      {
        std::unique_lock lock(queue_mutex_);
        queue_wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        while (!queue_.empty() && batch.size() < kMostRunsACommit) {
          batch.push_back(queue_.front());
          queue_.pop_front();
        }
      }
      write_batch(std::move(batch));
    }
  }

  // Several processes on one PostgreSQL may wait on each other's rows
  // (two batches holding the same new games in another order): the
  // database breaks such a deadlock by failing one transaction, which is
  // then tried again whole, after a short pause of random length.
  static constexpr int kMostTries = 8;

  void write_batch(std::vector<Pending*> batch) {
    // The same order in every process makes a deadlock rarer.
    std::sort(batch.begin(), batch.end(), [](const Pending* a, const Pending* b) {
      return a->run->game_digest < b->run->game_digest;
    });
    std::vector<std::optional<AddedRun>> added(batch.size());
    std::vector<std::exception_ptr> failed(batch.size());
    for (int tries = 1;; ++tries) {
      std::fill(added.begin(), added.end(), std::nullopt);
      std::fill(failed.begin(), failed.end(), nullptr);
      try {
        in_transaction([&](Connection& c) {
          ranks::Counts counts;
          for (size_t i = 0; i < batch.size(); ++i) {
            c.script("SAVEPOINT one_run");
            try {
              ranks::Counts of_run;
              added[i] = add_one(c, *batch[i]->run, of_run);
              c.script("RELEASE SAVEPOINT one_run");
              counts.add(of_run);
            } catch (const RetryableError&) {
              throw;
            } catch (const NameTaken&) {
              failed[i] = std::current_exception();
              added[i].reset();
              c.script("ROLLBACK TO SAVEPOINT one_run");
              c.script("RELEASE SAVEPOINT one_run");
            } catch (const StorageError&) {
              failed[i] = std::current_exception();
              added[i].reset();
              c.script("ROLLBACK TO SAVEPOINT one_run");
              c.script("RELEASE SAVEPOINT one_run");
            }
          }
          // The batch's counts at once, then every answer's ranks with them.
          counts.apply(c);
          for (auto& run : added)
            if (run)
              for (StoredEntry& e : run->entries)
                e.rank = ranks::rank_of(c, e.table, e.order, e.id);
          return 0;
        });
        break;
      } catch (const RetryableError&) {
        if (tries < kMostTries) {
          std::this_thread::sleep_for(pause_before(tries));
          continue;
        }
        nothing_stored(added, failed);
        break;
      } catch (...) {
        nothing_stored(added, failed);
        break;
      }
    }
    for (size_t i = 0; i < batch.size(); ++i) {
      if (added[i]) {
        batch[i]->done.set_value(std::move(*added[i]));
      } else {
        // The next check looks again rather than trust the last (a name
        // kept by another player is no failure of the database).
        if (!is_name_taken(failed[i])) write_failed_ = true;
        batch[i]->done.set_exception(failed[i]);
      }
    }
  }

  static bool is_name_taken(const std::exception_ptr& e) {
    try {
      if (e) std::rethrow_exception(e);
    } catch (const NameTaken&) {
      return true;
    } catch (...) {
    }
    return false;
  }

  // Called in a catch block: every run of the batch fails with its own
  // error, else with the one that stopped the batch.
  static void nothing_stored(std::vector<std::optional<AddedRun>>& added,
                             std::vector<std::exception_ptr>& failed) {
    for (size_t i = 0; i < added.size(); ++i) {
      added[i].reset();
      if (!failed[i]) failed[i] = std::current_exception();
    }
  }

  std::chrono::milliseconds pause_before(int tries) {
    std::lock_guard lock(random_mutex_);
    std::uniform_int_distribution<int> ms(1, 5 << std::min(tries, 6));
    return std::chrono::milliseconds(ms(random_));
  }

  // The entry stored before for the same game in the same table: by its
  // key, else (entries stored before keys were kept) by its digest.
  static std::optional<StoredEntry> stored_before(Connection& c, const NewEntry& e) {
    if (!e.entry.key.empty())
      if (auto rows = c.run(kEntryOfGame, {e.table, e.entry.key}); !rows.empty())
        return entry_of(rows[0]);
    if (!e.digest.empty())
      if (auto rows = c.run(kEntryOfDigest, {e.digest}); !rows.empty()) return entry_of(rows[0]);
    return std::nullopt;
  }

  // Stores one run; the entries it adds to the public tables are added to
  // `counts`. The answer has one entry for each of the run's, in order. A run whose every entry was
  // stored before (under another recording of the same game) stores nothing, not even its
  // recording.
  AddedRun add_one(Connection& c, const NewRun& run, ranks::Counts& counts) {
    AddedRun out;
    const std::string now = utc_stamp();
    std::vector<std::optional<StoredEntry>> before;
    bool any_new = false;
    for (const NewEntry& e : run.entries) {
      before.push_back(stored_before(c, e));
      any_new = any_new || !before.back();
    }
    if (!any_new) {
      out.duplicate = true;
      for (auto& e : before) out.entries.push_back(std::move(*e));
    } else {
      const auto size = static_cast<int64_t>(run.recording.size());
      if (run.quota_bytes > 0) {
        auto used = c.run(kBytesToday, {run.address, day_of(now)});
        if ((used.empty() ? 0 : to_int(used[0].at(0))) + size > run.quota_bytes) {
          out.over_quota = true;
          return out;
        }
      }
      auto rows = c.run(kInsertRun, {run.game_digest, Blob{run.recording}, run.version,
                                     run.data_digest, static_cast<int64_t>(run.seed),
                                     run.recording_ms, run.replay_ms, now, run.stored_as});
      const bool new_run = !rows.empty();
      // The same recording stored before (its entries then went to fewer
      // tables): the new entries join that run.
      if (!new_run) rows = c.run(kRunOfGame, {run.game_digest});
      if (rows.empty()) throw StorageError("a run neither stored nor found");
      const int64_t run_id = to_int(rows[0].at(0));
      bool inserted = false;
      for (size_t i = 0; i < run.entries.size(); ++i) {
        if (before[i]) {
          out.entries.push_back(std::move(*before[i]));
          continue;
        }
        const NewEntry& n = run.entries[i];
        const Entry& e = n.entry;
        auto added =
            c.run(kInsertEntry, {run_id, n.table, e.name, name_key(e.name), n.order, n.value,
                                 static_cast<int64_t>(e.start_wave),
                                 static_cast<int64_t>(e.reached_wave), e.length_ms, now, n.digest,
                                 e.key, int64_t{run.flagged ? 1 : 0}, run.flags_json});
        if (!added.empty()) {
          claim_name(c, e.name, run.key_hash, now);
          inserted = true;
          if (!run.flagged) counts.add(n.table, n.order, to_int(added[0].at(0)));
        } else {
          // Another server stored the game a moment ago.
          before[i] = stored_before(c, n);
          if (!before[i]) throw StorageError("an entry neither stored nor found");
          out.entries.push_back(std::move(*before[i]));
          continue;
        }
        auto found = c.run(kEntry, {to_int(added[0].at(0))});
        if (found.empty()) throw StorageError("an entry stored and not found");
        out.entries.push_back(entry_of(found[0]));
      }
      if (inserted) {
        c.run(kAddBytes, {run.address, day_of(now), size});
      } else {
        // Every entry stored a moment ago by another server: nothing of
        // this recording is kept.
        if (new_run) c.run(kDeleteRun, {run_id});
        out.duplicate = true;
      }
    }
    return out;
  }

  static constexpr auto kCheckEvery = std::chrono::seconds(1);

  Dialect dialect_;
  Pool pool_;
  std::mutex check_mutex_;
  bool checked_ = false;
  std::chrono::steady_clock::time_point checked_at_;
  std::string check_error_;
  std::atomic<bool> write_failed_{false};
  MemoryBuckets memory_buckets_;
  std::mutex random_mutex_;
  std::minstd_rand random_{std::random_device{}()};
  std::mutex forget_mutex_;
  std::chrono::steady_clock::time_point forget_at_;
  std::deque<Pending*> queue_;
  bool stopping_ = false;
  std::mutex queue_mutex_;
  std::condition_variable queue_wake_;
  std::thread writer_;
};

}  // namespace

std::vector<std::string> schema_steps(const Dialect& d) {
  const std::string fill_counts = ranks::fill_counts_sql("");
  const std::string fill_public_counts = ranks::fill_counts_sql(ranks::kPublic);
  const std::pair<std::string_view, const std::string*> words[] = {
      {"{ID}", &d.id},
      {"{INT64}", &d.int64},
      {"{REAL}", &d.real},
      {"{BYTES}", &d.bytes},
      {"{BY_KEY}", &d.by_key},
      {"{FILL_RANK_COUNTS}", &fill_counts},
      {"{FILL_PUBLIC_RANK_COUNTS}", &fill_public_counts}};
  std::vector<std::string> out;
  for (const char* step : kSchemaSteps) {
    std::string sql = step;
    for (const auto& [word, by] : words)
      for (size_t at = sql.find(word); at != std::string::npos; at = sql.find(word, at))
        sql.replace(at, word.size(), *by);
    out.push_back(std::move(sql));
  }
  return out;
}

void migrate(Connection& c, const Dialect& d, int version) {
  c.lock_schema();
  c.script("CREATE TABLE IF NOT EXISTS board_schema (version INTEGER NOT NULL)");
  auto rows = c.run(kSchemaVersionOf, {});
  const int found = rows.empty() ? 0 : static_cast<int>(to_int(rows[0].at(0)));
  if (rows.empty()) c.run(kFirstSchemaVersion, {});
  if (found > kSchemaVersion)
    throw StorageError("the database has schema version " + std::to_string(found) +
                       ", newer than this server's " + std::to_string(kSchemaVersion));
  const std::vector<std::string> steps = schema_steps(d);
  for (int v = found; v < version; ++v) {
    c.script(steps.at(static_cast<size_t>(v)));
    c.run(kSetSchemaVersion, {static_cast<int64_t>(v + 1)});
  }
}

std::optional<std::string> game_name(std::string_view name) {
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.empty() || name.size() > 12 ||
      !std::all_of(name.begin(), name.end(), [](char ch) { return ch >= 32 && ch <= 122; }))
    return std::nullopt;
  return std::string(name);
}

std::string recording_text(KeptRecording kept, int64_t entry_id) {
  if (!kept.gzipped) return std::move(kept.bytes);
  std::string text;
  if (gunzip(kept.bytes, kLongestRecording, text) != Inflated::ok)
    throw StorageError("the stored recording of entry " + std::to_string(entry_id) +
                       " does not inflate");
  return text;
}

std::optional<std::string> Storage::recording(int64_t entry_id) {
  auto kept = kept_recording(entry_id);
  if (!kept) return std::nullopt;
  return recording_text(std::move(*kept), entry_id);
}

std::unique_ptr<Storage> open_storage(const std::string& where) {
  if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0)
    return std::make_unique<SqlStorage>(
        postgres_dialect(), [where] { return open_postgres(where); }, 16);
  // Only the first connection makes the file: one deleted later is gone,
  // not made again empty.
  auto opened = std::make_shared<std::atomic<bool>>(false);
  return std::make_unique<SqlStorage>(
      sqlite_dialect(),
      [where, opened] {
        auto c = open_sqlite(where, !opened->load());
        opened->store(true);
        return c;
      },
      8);
}

}  // namespace quobs::board
