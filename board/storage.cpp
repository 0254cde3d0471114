#include "board/storage.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <unordered_map>

#include "board/names.hpp"
#include "board/ranks.hpp"
#include "board/sql.hpp"
#include "board/utc.hpp"

namespace quobs::board {

Pool::Lease Pool::take() {
  std::unique_lock lock(mutex_);
  freed_.wait(lock, [&] { return !idle_.empty() || open_ < limit_; });
  if (!idle_.empty()) {
    auto c = std::move(idle_.back());
    idle_.pop_back();
    return Lease(*this, std::move(c));
  }
  ++open_;
  lock.unlock();
  try {
    return Lease(*this, make_());
  } catch (...) {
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
    "replay_ms, received_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) "
    "ON CONFLICT (game_digest) DO NOTHING RETURNING id"};
const Statement kRunOfGame{"run_of_game", "SELECT id FROM runs WHERE game_digest = $1"};
const Statement kDeleteRun{"delete_run", "DELETE FROM runs WHERE id = $1"};
const Statement kInsertEntry{
    "insert_entry",
    "INSERT INTO entries (run_id, table_key, name, score, start_wave, reached_wave, length_ms, "
    "created_at, entry_digest) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9) "
    "ON CONFLICT (entry_digest) DO NOTHING RETURNING id"};
const Statement kEntryOfDigest{
    "entry_of_digest",
    "SELECT id, name, score, start_wave, reached_wave, length_ms, created_at FROM entries "
    "WHERE entry_digest = $1"};
const Statement kEntriesOfRun{
    "entries_of_run",
    "SELECT id, name, score, start_wave, reached_wave, length_ms, created_at FROM entries "
    "WHERE run_id = $1 ORDER BY score DESC, id"};
const Statement kBest{"best",
                      "SELECT id, name, score, start_wave, reached_wave, length_ms, created_at "
                      "FROM entries WHERE table_key = $1 ORDER BY score DESC, id LIMIT $2"};
const Statement kEntry{
    "entry",
    "SELECT e.id, e.name, e.score, e.start_wave, e.reached_wave, e.length_ms, e.created_at, "
    "r.seed, r.version, r.recording_ms, r.replay_ms, e.table_key FROM entries e "
    "JOIN runs r ON r.id = e.run_id WHERE e.id = $1"};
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
                           "SELECT r.recording FROM entries e JOIN runs r ON r.id = e.run_id "
                           "WHERE e.id = $1",
                           true};

int64_t to_int(const std::string& s) { return std::stoll(s); }

// The one table there is so far: the wave games' scores.
const char kWaves[] = "waves";

// Columns id, name, score, start_wave, reached_wave, length_ms, created_at.
StoredEntry entry_of(const Row& row) {
  StoredEntry s;
  s.id = to_int(row.at(0));
  s.entry.name = row.at(1);
  s.entry.score = static_cast<int32_t>(to_int(row.at(2)));
  s.entry.start_wave = static_cast<int16_t>(to_int(row.at(3)));
  s.entry.reached_wave = static_cast<int16_t>(to_int(row.at(4)));
  s.entry.length_ms = to_int(row.at(5));
  s.date = row.at(6);
  return s;
}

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
    Pending p{&run, {}};
    auto done = p.done.get_future();
    {
      std::lock_guard lock(queue_mutex_);
      queue_.push_back(&p);
    }
    queue_wake_.notify_one();
    return done.get();
  }

  std::vector<StoredEntry> best(int64_t limit) override {
    return read([&](Connection& c) {
      std::vector<StoredEntry> out;
      for (const Row& row : c.run(kBest, {kWaves, limit})) {
        out.push_back(entry_of(row));
        out.back().rank = static_cast<int64_t>(out.size());
      }
      return out;
    });
  }

  int64_t entry_count() override {
    return read([&](Connection& c) { return ranks::entries_in(c, kWaves); });
  }

  std::optional<EntryDetail> entry(int64_t id) override {
    return read([&](Connection& c) -> std::optional<EntryDetail> {
      auto rows = c.run(kEntry, {id});
      if (rows.empty()) return std::nullopt;
      EntryDetail d;
      d.stored = entry_of(rows[0]);
      d.stored.rank = ranks::rank_of(c, rows[0].at(11), d.stored.entry.score, d.stored.id);
      d.seed = static_cast<uint32_t>(to_int(rows[0].at(7)));
      d.version = rows[0].at(8);
      d.recording_ms = to_int(rows[0].at(9));
      d.replay_ms = std::stod(rows[0].at(10));
      return d;
    });
  }

  std::optional<std::string> recording(int64_t entry_id) override {
    return read([&](Connection& c) -> std::optional<std::string> {
      auto rows = c.run(kRecording, {entry_id});
      if (rows.empty()) return std::nullopt;
      return rows[0].at(0);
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
                e.rank = ranks::rank_of(c, kWaves, e.entry.score, e.id);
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

  // Stores one run; the entries it adds to the table are added to `counts`.
  AddedRun add_one(Connection& c, const NewRun& run, ranks::Counts& counts) {
    AddedRun out;
    const std::string now = utc_stamp();
    auto rows =
        c.run(kInsertRun, {run.game_digest, Blob{run.recording}, run.version, run.data_digest,
                           static_cast<int64_t>(run.seed), run.recording_ms, run.replay_ms, now});
    int64_t run_id = 0;
    if (rows.empty()) {
      // Stored before (perhaps a moment ago by another request).
      out.duplicate = true;
      auto found = c.run(kRunOfGame, {run.game_digest});
      if (found.empty()) throw StorageError("a run neither stored nor found");
      run_id = to_int(found[0].at(0));
      for (const Row& row : c.run(kEntriesOfRun, {run_id})) out.entries.push_back(entry_of(row));
    } else {
      // An entry a shorter recording of the same run stored already stays
      // the one it was; the answer names it with the new ones.
      run_id = to_int(rows[0].at(0));
      bool any_new = false;
      for (size_t i = 0; i < run.entries.size(); ++i) {
        const Entry& e = run.entries[i];
        const std::string& digest = run.entry_digests.at(i);
        auto added =
            c.run(kInsertEntry, {run_id, kWaves, e.name, static_cast<int64_t>(e.score),
                                 static_cast<int64_t>(e.start_wave),
                                 static_cast<int64_t>(e.reached_wave), e.length_ms, now, digest});
        if (!added.empty()) {
          claim_name(c, e.name, run.key_hash, now);
          any_new = true;
          counts.add(kWaves, e.score, to_int(added[0].at(0)));
        }
        auto found = c.run(kEntryOfDigest, {digest});
        if (found.empty()) throw StorageError("an entry neither stored nor found");
        out.entries.push_back(entry_of(found[0]));
      }
      if (!any_new) {
        // Nothing new: the run adds no entry, and is not kept either.
        c.run(kDeleteRun, {run_id});
        out.duplicate = true;
      }
      std::stable_sort(
          out.entries.begin(), out.entries.end(), [](const StoredEntry& a, const StoredEntry& b) {
            return a.entry.score != b.entry.score ? a.entry.score > b.entry.score : a.id < b.id;
          });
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
  const std::string fill_counts = ranks::fill_counts_sql();
  const std::pair<std::string_view, const std::string*> words[] = {
      {"{ID}", &d.id},       {"{INT64}", &d.int64},   {"{REAL}", &d.real},
      {"{BYTES}", &d.bytes}, {"{BY_KEY}", &d.by_key}, {"{FILL_RANK_COUNTS}", &fill_counts}};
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
