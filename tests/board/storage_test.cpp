// The table's storage itself, on SQLite and on PostgreSQL: whether a write
// can be made, the rate limit's buckets, several servers on one database,
// and what happens when the file or the database stops taking writes.
#include "board/storage.hpp"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "board/board_support.hpp"
#include "board/sql.hpp"

namespace quobs::testing {
namespace {

namespace fs = std::filesystem;
using board::NewRun;
using board::Storage;
using board::StorageError;

board::NewEntry wave_entry(const board::Entry& e, std::string digest) {
  return {"waves", e, static_cast<double>(e.score), e.score, std::move(digest)};
}

// A run of one entry, told apart from the others by `n`.
NewRun run_of(int n, int32_t score) {
  NewRun r;
  r.game_digest = "game-" + std::to_string(n);
  r.recording = "# a recording " + std::to_string(n) + "\n";
  r.version = "test";
  r.data_digest = "data";
  r.seed = static_cast<uint32_t>(n);
  r.recording_ms = 1000;
  r.replay_ms = 1;
  board::Entry e;
  e.name = "P" + std::to_string(n);
  e.score = score;
  e.start_wave = 1;
  e.reached_wave = 1;
  e.length_ms = 900;
  r.stored_as = "sent";
  r.entries = {wave_entry(e, "entry-" + std::to_string(n))};
  return r;
}

bool writable(Storage& s) {
  try {
    s.check_writable();
    return true;
  } catch (const StorageError&) {
    return false;
  }
}

class StorageOn : public ::testing::TestWithParam<std::string> {
 protected:
  Database db{GetParam()};
};

TEST_P(StorageOn, ADatabaseThatTakesWritesIsWritableAndAnswersFromItsLastCheck) {
  auto s = board::open_storage(db.where());
  s->check_writable();
  // Within the second, from the last check: cheap for a probe.
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 100; ++i) s->check_writable();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
  EXPECT_FALSE(s->add_run(run_of(1, 100)).duplicate);
}

TEST_P(StorageOn, TokenBucketsLetABurstThroughThenOneAtTheRate) {
  auto s = board::open_storage(db.where());
  double retry = 0;
  EXPECT_TRUE(s->take_token("10.0.0.1", 0.5, 2, retry));
  EXPECT_TRUE(s->take_token("10.0.0.1", 0.5, 2, retry));
  EXPECT_FALSE(s->take_token("10.0.0.1", 0.5, 2, retry));
  // About two seconds for the next token at half a token a second.
  EXPECT_GT(retry, 1.5);
  EXPECT_LE(retry, 2.0);
  // Another address has a bucket of its own; no burst is no limit.
  EXPECT_TRUE(s->take_token("10.0.0.2", 0.5, 2, retry));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(s->take_token("10.0.0.1", 0.5, 0, retry));
  // Ten a second: the next token a tenth of a second later.
  EXPECT_TRUE(s->take_token("10.0.0.3", 10, 1, retry));
  EXPECT_FALSE(s->take_token("10.0.0.3", 10, 1, retry));
  EXPECT_LE(retry, 0.1);
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_TRUE(s->take_token("10.0.0.3", 10, 1, retry));
}

// Servers on one PostgreSQL share one limit per address; on SQLite each
// server keeps its own (one file is one machine's table).
TEST_P(StorageOn, ServersOnOneDatabaseShareTheBucketsWhenThePostgresqlKeepsThem) {
  auto a = board::open_storage(db.where());
  auto b = board::open_storage(db.where());
  std::atomic<int> taken{0};
  std::vector<std::thread> senders;
  for (Storage* s : {a.get(), b.get(), a.get(), b.get()})
    senders.emplace_back([&, s] {
      for (int i = 0; i < 10; ++i) {
        double retry = 0;
        if (s->take_token("192.0.2.7", 0.01, 5, retry)) ++taken;
      }
    });
  for (auto& t : senders) t.join();
  EXPECT_EQ(taken, GetParam() == "postgresql" ? 5 : 10);
}

// Three servers on one database taking the same games in every order at
// once: each game stored once, every send answered.
TEST_P(StorageOn, ServersSendingTheSameGamesAtOnceStoreEachOnce) {
  constexpr int kGames = 100, kServers = 3, kSenders = 16;
  std::vector<std::unique_ptr<Storage>> servers;
  for (int i = 0; i < kServers; ++i) servers.push_back(board::open_storage(db.where()));
  std::atomic<int> failed{0};
  std::mutex mutex;
  std::map<std::string, std::set<int64_t>> ids;
  std::vector<std::thread> senders;
  for (int t = 0; t < kServers * kSenders; ++t)
    senders.emplace_back([&, t] {
      Storage& s = *servers[static_cast<size_t>(t % kServers)];
      for (int k = 0; k < kGames; ++k) {
        // Every sender walks the games from another place, some backwards.
        const int n = t % 2 ? (k + t * 7) % kGames : (kGames - 1 - k + t * 5) % kGames;
        try {
          auto added = s.add_run(run_of(n, 100 + n));
          std::lock_guard lock(mutex);
          ids[added.entries.at(0).entry.name].insert(added.entries.at(0).id);
        } catch (const StorageError& e) {
          ADD_FAILURE() << e.what();
          ++failed;
        }
      }
    });
  for (auto& t : senders) t.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(ids.size(), static_cast<size_t>(kGames));
  for (const auto& [name, of] : ids) EXPECT_EQ(of.size(), 1u) << name;
  EXPECT_EQ(servers[0]->entry_count(), kGames);
}

// Scores on both sides of every band edge, many of them tied, in runs of
// many entries so that the ids fill more than one block of 4096.
TEST_P(StorageOn, RanksCountEveryBetterEntryAcrossBandsAndTies) {
  const std::vector<int32_t> scores = {0,        1,        255,        256,      257,
                                       65535,    65536,    65537,      16777215, 16777216,
                                       16777217, 99999999, 2147483647, 2250,     2250};
  auto s = board::open_storage(db.where());
  struct Stored {
    int64_t id;
    int32_t score;
  };
  std::vector<Stored> all;
  std::map<int64_t, int64_t> answered;  // id -> the rank the answer gave
  constexpr int kRuns = 5, kEntriesEach = 1000;
  for (int r = 0; r < kRuns; ++r) {
    NewRun run = run_of(r, 0);
    run.entries.clear();
    for (int k = 0; k < kEntriesEach; ++k) {
      board::Entry e;
      e.name = "E";
      // Mostly ties, a few of every edge, in no order.
      e.score = scores[static_cast<size_t>((k * 7 + r) % 23) % scores.size()];
      run.entries.push_back(wave_entry(e, "entry-" + std::to_string(r) + "-" + std::to_string(k)));
    }
    for (const board::StoredEntry& e : s->add_run(run).entries) {
      all.push_back({e.id, e.entry.score});
      answered[e.id] = e.rank;
    }
  }
  ASSERT_EQ(all.size(), static_cast<size_t>(kRuns * kEntriesEach));
  const auto [lowest, highest] = std::minmax_element(
      all.begin(), all.end(), [](const Stored& a, const Stored& b) { return a.id < b.id; });
  ASSERT_GT(highest->id - lowest->id, 4096);
  // The entries of the last run were answered with their ranks in the
  // whole table (the earlier runs' among fewer).
  const int64_t last_run_from = highest->id - (kEntriesEach - 1);
  std::sort(all.begin(), all.end(), [](const Stored& a, const Stored& b) {
    return a.score != b.score ? a.score > b.score : a.id < b.id;
  });
  EXPECT_EQ(s->entry_count(), static_cast<int64_t>(all.size()));
  const auto best = s->best(1000);
  ASSERT_EQ(best.size(), 1000u);
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE("score " + std::to_string(all[i].score) + " id " + std::to_string(all[i].id));
    const int64_t rank = static_cast<int64_t>(i + 1);
    if (i < best.size()) {
      EXPECT_EQ(best[i].id, all[i].id);
    }
    if (all[i].id >= last_run_from) {
      EXPECT_EQ(answered[all[i].id], rank);
    }
    if (i % 97 == 0) {
      auto one = s->entry(all[i].id);
      ASSERT_TRUE(one);
      EXPECT_EQ(one->stored.rank, rank);
    }
  }
}

// A database as an earlier server left it is brought to this version with
// its entries, their ranks and recordings as they were.
TEST_P(StorageOn, ADatabaseOfAnEarlierVersionIsReadAfterItsMigration) {
  const board::Dialect dialect =
      GetParam() == "sqlite" ? board::sqlite_dialect() : board::postgres_dialect();
  const board::Statement insert_run{
      "old_insert_run",
      "INSERT INTO runs (game_digest, recording, version, data_digest, seed, recording_ms, "
      "replay_ms, received_at) VALUES ($1, $2, 'old', 'data', 7, 1000, 1.5, "
      "'2026-12-31T23:00:00Z') RETURNING id"};
  const board::Statement insert_entry{
      "old_insert_entry",
      "INSERT INTO entries (run_id, name, score, start_wave, reached_wave, length_ms, "
      "created_at, entry_digest) VALUES ($1, $2, $3, 1, 2, 900, '2026-12-31T23:00:00Z', $4) "
      "RETURNING id"};
  for (int version : {2, 3, 4}) {
    SCOPED_TRACE(version);
    Database old(GetParam());
    const std::vector<std::pair<std::string, int64_t>> kept = {
        {"Ann", 500}, {"Bob", 900}, {"Cy", 500}, {"Di", 70000}};
    std::vector<int64_t> ids;
    {
      auto c = GetParam() == "sqlite" ? board::open_sqlite(old.where())
                                      : board::open_postgres(old.where());
      c->begin();
      board::migrate(*c, dialect, version);
      for (const auto& [name, score] : kept) {
        const std::string recording = "# the recording of " + name + "\n";
        auto run = c->run(insert_run, {"game-" + name, board::Blob{recording}});
        ids.push_back(std::stoll(
            c->run(insert_entry, {std::stoll(run.at(0).at(0)), name, score, "entry-" + name})
                .at(0)
                .at(0)));
      }
      c->commit();
    }
    auto s = board::open_storage(old.where());
    EXPECT_EQ(s->entry_count(), 4);
    const auto best = s->best(10);
    ASSERT_EQ(best.size(), 4u);
    const std::vector<std::string> order = {"Di", "Bob", "Ann", "Cy"};
    for (size_t i = 0; i < order.size(); ++i) {
      EXPECT_EQ(best[i].entry.name, order[i]);
      EXPECT_EQ(best[i].rank, static_cast<int64_t>(i + 1));
    }
    auto cy = s->entry(ids[2]);
    ASSERT_TRUE(cy);
    EXPECT_EQ(cy->stored.rank, 4);
    EXPECT_EQ(cy->version, "old");
    EXPECT_EQ(cy->seed, 7u);
    EXPECT_EQ(s->recording(ids[2]), "# the recording of Cy\n");
    // Kept counts go on from the migrated ones; the old entries still
    // stop their games from being stored again.
    auto added = s->add_run(run_of(1, 600));
    EXPECT_EQ(added.entries.at(0).rank, 3);
    EXPECT_EQ(s->entry(ids[2])->stored.rank, 5);
    NewRun again = run_of(2, 500);
    again.entries.at(0).digest = "entry-Ann";
    EXPECT_TRUE(s->add_run(again).duplicate);
    EXPECT_EQ(s->entry_count(), 5);
    s->check_writable();
  }
}

INSTANTIATE_TEST_SUITE_P(Storage, StorageOn, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

// Entries of one score far apart in ids (SQLite takes the ids given), so
// that every level of a score's blocks counts, filled by the migration and
// then kept by stores.
TEST(SqliteStorage, RanksOfTiedEntriesFarApartInIds) {
  Database db("sqlite");
  const std::vector<std::pair<int64_t, int64_t>> kept = {
      // id, score
      {1, 500},     {2, 900},     {255, 500},    {256, 500},    {65535, 500}, {65536, 500},
      {65537, 100}, {70000, 500}, {131072, 500}, {131300, 900}, {200000, 500}};
  {
    auto c = board::open_sqlite(db.where());
    c->begin();
    board::migrate(*c, board::sqlite_dialect(), 3);
    const board::Statement run{"run",
                               "INSERT INTO runs (id, game_digest, recording, version, "
                               "data_digest, seed, recording_ms, replay_ms, received_at) "
                               "VALUES ($1, $2, 'x', 'old', 'data', 1, 1, 1, '')"};
    const board::Statement entry{
        "entry",
        "INSERT INTO entries (id, run_id, name, score, start_wave, reached_wave, length_ms, "
        "created_at, entry_digest) VALUES ($1, $1, 'E', $2, 1, 1, 1, '', $3)"};
    for (const auto& [id, score] : kept) {
      c->run(run, {id, "game-" + std::to_string(id)});
      c->run(entry, {id, score, "entry-" + std::to_string(id)});
    }
    c->commit();
  }
  auto s = board::open_storage(db.where());
  std::vector<std::pair<int64_t, int64_t>> all = kept;
  for (int n = 0; n < 3; ++n) {
    const auto added = s->add_run(run_of(1000 + n, n == 1 ? 900 : 500)).entries.at(0);
    all.push_back({added.id, added.entry.score});
  }
  std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE("id " + std::to_string(all[i].first));
    EXPECT_EQ(s->entry(all[i].first)->stored.rank, static_cast<int64_t>(i + 1));
  }
  EXPECT_EQ(s->entry_count(), static_cast<int64_t>(all.size()));
}

// A SQLite file moved or deleted under the server: a write then would go
// to a file no one opens again, so none is made, and the check says so.
TEST(SqliteStorage, AFileMovedOrDeletedStopsEveryWrite) {
  struct Case {
    const char* what;
    bool put_back;
  };
  for (const Case& c : {Case{"deleted", false}, Case{"moved away and back", true}}) {
    SCOPED_TRACE(c.what);
    ScratchDir dir("quobs-board-moved");
    const fs::path file = dir.path() / "board.sqlite", aside = dir.path() / "aside.sqlite";
    auto s = board::open_storage(file.string());
    s->add_run(run_of(1, 100));
    if (c.put_back)
      fs::rename(file, aside);
    else
      fs::remove(file);
    EXPECT_THROW(s->add_run(run_of(2, 200)), StorageError);
    EXPECT_FALSE(writable(*s));
    EXPECT_FALSE(fs::exists(file)) << "made again, empty";
    if (!c.put_back) continue;
    fs::rename(aside, file);
    EXPECT_FALSE(s->add_run(run_of(3, 300)).duplicate);
    EXPECT_TRUE(writable(*s));
    EXPECT_EQ(s->entry_count(), 2);
  }
}

// The same through the server: what it can no longer keep it does not
// answer as kept, its health says so, and its log names the file.
TEST(SqliteStorage, AServerWhoseFileIsDeletedAnswers503AndSaysWhy) {
  Database db("sqlite");
  BoardProcess server(db.where());
  ASSERT_EQ(post(server.port(), "/api/runs", won_wave().text).status, 201);
  ASSERT_EQ(get(server.port(), "/api/health").status, 200);
  fs::remove(db.where());
  Answer a =
      post(server.port(), "/api/runs", another_game(with_name(won_wave().text, "Ada", "Bob"), 1));
  EXPECT_EQ(a.status, 503) << a.text;
  EXPECT_FALSE(a.headers["Retry-After"].empty());
  Answer health = get(server.port(), "/api/health");
  EXPECT_EQ(health.status, 503) << health.text;
  EXPECT_EQ(health.body["status"], "storage");
  EXPECT_NE(server.log().find("was moved or deleted"), std::string::npos) << server.log();
}

// A folder and a read-only view of it (a bind mount, which needs root):
// a database on a file system that only reads.
class ReadOnlyView : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "a read-only mount needs root";
    fs::create_directories(rw);
    fs::create_directories(ro);
  }
  // After the test has written on the writable side.
  void mount_view() {
    ASSERT_EQ(::mount(rw.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr), 0) << strerror(errno);
    mounted_ = true;
    ASSERT_EQ(::mount(nullptr, ro.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << strerror(errno);
  }
  // Detached even while a file in it is still open (the mount would
  // otherwise outlive the test).
  void TearDown() override {
    if (mounted_) ::umount2(ro.c_str(), MNT_DETACH);
  }
  std::string read_only_file() const { return (ro / "board.sqlite").string(); }

  ScratchDir dir{"quobs-board-ro"};
  const fs::path rw = dir.path() / "rw", ro = dir.path() / "ro";

 private:
  bool mounted_ = false;
};

TEST_F(ReadOnlyView, ADatabaseThatOnlyReadsIsNotWritable) {
  // A server on the writable side keeps the database's journal files.
  auto rw_server = board::open_storage((rw / "board.sqlite").string());
  rw_server->add_run(run_of(1, 100));
  ASSERT_NO_FATAL_FAILURE(mount_view());
  std::unique_ptr<Storage> s;
  try {
    s = board::open_storage(read_only_file());
  } catch (const StorageError& e) {
    FAIL() << e.what();
  }
  EXPECT_FALSE(writable(*s));
  EXPECT_THROW(s->add_run(run_of(2, 200)), StorageError);
  EXPECT_EQ(s->entry_count(), 1);

  // A server on it shows the table, and keeps no game it cannot store.
  BoardProcess server(read_only_file());
  EXPECT_EQ(get(server.port(), "/api/health").status, 503);
  EXPECT_EQ(post(server.port(), "/api/runs", won_wave().text).status, 503);
  EXPECT_EQ(get(server.port(), "/api/table").body["total"], 1);
}

// Once every server has closed it, the read-only database has no journal
// files, and SQLite cannot open it at all: refused with the file's name,
// and a refusal, however often, leaves no file open behind it.
TEST_F(ReadOnlyView, ADatabaseThatCannotBeOpenedIsRefusedAndLeavesNothingOpen) {
  board::open_storage((rw / "board.sqlite").string())->add_run(run_of(1, 100));
  ASSERT_NO_FATAL_FAILURE(mount_view());
  auto open_files = [] {
    return std::distance(fs::directory_iterator("/proc/self/fd"), fs::directory_iterator());
  };
  const auto before = open_files();
  for (int i = 0; i < 20; ++i) {
    try {
      board::open_storage(read_only_file());
      FAIL() << "opened";
    } catch (const StorageError& e) {
      EXPECT_NE(std::string(e.what()).find(read_only_file()), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(open_files(), before);
}

// A PostgreSQL database turned read-only under the server, then writable
// again: the check follows it both ways.
TEST(PostgresqlStorage, ADatabaseTurnedReadOnlyIsNotWritableUntilItIsAgain) {
  Database db("postgresql");
  auto s = board::open_storage(db.where());
  s->add_run(run_of(1, 100));
  auto admin = board::open_postgres(db.where());
  auto read_only = [&](bool on) {
    admin->script(std::string("DO $$ BEGIN EXECUTE format('ALTER DATABASE %I SET "
                              "default_transaction_read_only = ") +
                  (on ? "on" : "off") + "', current_database()); END $$");
    // The server's connections are made again, with the new setting.
    admin->script(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = "
        "current_database() AND pid <> pg_backend_pid()");
  };
  read_only(true);
  EXPECT_THROW(s->add_run(run_of(2, 200)), StorageError);
  EXPECT_THROW(s->add_run(run_of(3, 300)), StorageError);
  EXPECT_FALSE(writable(*s));
  read_only(false);
  // The first use of a connection the database ended fails and drops it.
  for (int i = 0; i < 20 && !writable(*s); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_TRUE(writable(*s));
  EXPECT_FALSE(s->add_run(run_of(2, 200)).duplicate);
}

}  // namespace
}  // namespace quobs::testing
