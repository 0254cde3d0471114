#include "board/storage.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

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
  std::lock_guard lock(mutex_);
  if (broken || !c)
    --open_;
  else
    idle_.push_back(std::move(c));
  freed_.notify_one();
}

namespace {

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
    "INSERT INTO entries (run_id, name, score, start_wave, reached_wave, length_ms, created_at, "
    "entry_digest) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) "
    "ON CONFLICT (entry_digest) DO NOTHING RETURNING id"};
const Statement kEntryOfDigest{
    "entry_of_digest",
    "SELECT id, name, score, start_wave, reached_wave, length_ms, created_at FROM entries "
    "WHERE entry_digest = $1"};
const Statement kEntriesOfRun{
    "entries_of_run",
    "SELECT id, name, score, start_wave, reached_wave, length_ms, created_at FROM entries "
    "WHERE run_id = $1 ORDER BY score DESC, id"};
const Statement kRankOf{
    "rank_of", "SELECT COUNT(*) FROM entries WHERE score > $1 OR (score = $1 AND id < $2)"};
const Statement kBest{"best",
                      "SELECT id, name, score, start_wave, reached_wave, length_ms, created_at "
                      "FROM entries ORDER BY score DESC, id LIMIT $1"};
const Statement kCount{"count", "SELECT COUNT(*) FROM entries"};
const Statement kEntry{
    "entry",
    "SELECT e.id, e.name, e.score, e.start_wave, e.reached_wave, e.length_ms, e.created_at, "
    "r.seed, r.version, r.recording_ms, r.replay_ms FROM entries e JOIN runs r ON r.id = e.run_id "
    "WHERE e.id = $1"};
const Statement kRecording{"recording",
                           "SELECT r.recording FROM entries e JOIN runs r ON r.id = e.run_id "
                           "WHERE e.id = $1",
                           true};

int64_t to_int(const std::string& s) { return std::stoll(s); }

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

class SqlStorage : public Storage {
 public:
  SqlStorage(Dialect dialect, Pool::Make make, size_t connections)
      : dialect_(std::move(dialect)), pool_(std::move(make), connections) {
    if (dialect_.migrations.size() != static_cast<size_t>(kSchemaVersion))
      throw StorageError("the " + dialect_.name + " schema has no step to every version");
    migrate();
    writer_ = std::thread([this] { write_runs(); });
  }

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
      try {
        c->rollback();
      } catch (...) {
      }
      c.broken();
      throw;
    }
  }

 public:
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
      for (const Row& row : c.run(kBest, {limit})) {
        out.push_back(entry_of(row));
        out.back().rank = static_cast<int64_t>(out.size());
      }
      return out;
    });
  }

  int64_t entry_count() override {
    return read([&](Connection& c) { return to_int(c.run(kCount, {}).at(0).at(0)); });
  }

  std::optional<EntryDetail> entry(int64_t id) override {
    return read([&](Connection& c) -> std::optional<EntryDetail> {
      auto rows = c.run(kEntry, {id});
      if (rows.empty()) return std::nullopt;
      EntryDetail d;
      d.stored = entry_of(rows[0]);
      d.stored.rank = rank_of(c, d.stored);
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

  std::string kind() const override { return dialect_.name; }

  ~SqlStorage() override {
    {
      std::lock_guard lock(queue_mutex_);
      stopping_ = true;
    }
    queue_wake_.notify_one();
    if (writer_.joinable()) writer_.join();
  }

 private:
  int64_t rank_of(Connection& c, const StoredEntry& s) {
    return 1 + to_int(c.run(kRankOf, {static_cast<int64_t>(s.entry.score), s.id}).at(0).at(0));
  }

  void migrate() {
    in_transaction([&](Connection& c) {
      c.lock_schema();
      c.script("CREATE TABLE IF NOT EXISTS board_schema (version INTEGER NOT NULL)");
      auto rows = c.run(kSchemaVersionOf, {});
      int version = rows.empty() ? 0 : static_cast<int>(to_int(rows[0].at(0)));
      if (rows.empty()) c.run(kFirstSchemaVersion, {});
      if (version > static_cast<int>(dialect_.migrations.size()))
        throw StorageError("the database has schema version " + std::to_string(version) +
                           ", newer than this server's " +
                           std::to_string(dialect_.migrations.size()));
      for (size_t v = static_cast<size_t>(version); v < dialect_.migrations.size(); ++v) {
        c.script(dialect_.migrations[v]);
        c.run(kSetSchemaVersion, {static_cast<int64_t>(v + 1)});
      }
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
      write_batch(batch);
    }
  }

  void write_batch(const std::vector<Pending*>& batch) {
    std::vector<std::optional<AddedRun>> added(batch.size());
    std::vector<std::exception_ptr> failed(batch.size());
    try {
      in_transaction([&](Connection& c) {
        for (size_t i = 0; i < batch.size(); ++i) {
          c.script("SAVEPOINT one_run");
          try {
            added[i] = add_one(c, *batch[i]->run);
            c.script("RELEASE SAVEPOINT one_run");
          } catch (const StorageError&) {
            failed[i] = std::current_exception();
            added[i].reset();
            c.script("ROLLBACK TO SAVEPOINT one_run");
            c.script("RELEASE SAVEPOINT one_run");
          }
        }
        return 0;
      });
    } catch (...) {
      // Nothing of the batch was stored.
      for (size_t i = 0; i < batch.size(); ++i) {
        added[i].reset();
        if (!failed[i]) failed[i] = std::current_exception();
      }
    }
    for (size_t i = 0; i < batch.size(); ++i) {
      if (added[i])
        batch[i]->done.set_value(std::move(*added[i]));
      else
        batch[i]->done.set_exception(failed[i]);
    }
  }

  AddedRun add_one(Connection& c, const NewRun& run) {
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
            c.run(kInsertEntry, {run_id, e.name, static_cast<int64_t>(e.score),
                                 static_cast<int64_t>(e.start_wave),
                                 static_cast<int64_t>(e.reached_wave), e.length_ms, now, digest});
        if (!added.empty()) any_new = true;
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
    for (StoredEntry& s : out.entries) s.rank = rank_of(c, s);
    return out;
  }

  Dialect dialect_;
  Pool pool_;
  std::deque<Pending*> queue_;
  bool stopping_ = false;
  std::mutex queue_mutex_;
  std::condition_variable queue_wake_;
  std::thread writer_;
};

}  // namespace

std::unique_ptr<Storage> open_storage(const std::string& where) {
  if (where.rfind("postgresql://", 0) == 0 || where.rfind("postgres://", 0) == 0)
    return std::make_unique<SqlStorage>(
        postgres_dialect(), [where] { return open_postgres(where); }, 16);
  return std::make_unique<SqlStorage>(
      sqlite_dialect(), [where] { return open_sqlite(where); }, 8);
}

}  // namespace quobs::board
