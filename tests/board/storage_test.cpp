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
  r.entries = {e};
  r.entry_digests = {"entry-" + std::to_string(n)};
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
  // A fast rate refills within a few milliseconds.
  EXPECT_TRUE(s->take_token("10.0.0.3", 200, 1, retry));
  EXPECT_FALSE(s->take_token("10.0.0.3", 200, 1, retry));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(s->take_token("10.0.0.3", 200, 1, retry));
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

INSTANTIATE_TEST_SUITE_P(Storage, StorageOn, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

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

// A database on a file system that only reads (here a read-only bind
// mount, which needs root) cannot take writes, and says so.
TEST(SqliteStorage, AReadOnlyDatabaseIsNotWritable) {
  if (::geteuid() != 0) GTEST_SKIP() << "a read-only mount needs root";
  ScratchDir dir("quobs-board-ro");
  const fs::path rw = dir.path() / "rw", ro = dir.path() / "ro";
  fs::create_directories(rw);
  fs::create_directories(ro);
  // A server on the writable side keeps the database's journal files.
  auto rw_server = board::open_storage((rw / "board.sqlite").string());
  rw_server->add_run(run_of(1, 100));
  ASSERT_EQ(::mount(rw.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr), 0) << strerror(errno);
  struct Unmount {
    const fs::path& at;
    ~Unmount() { ::umount(at.c_str()); }
  } unmount{ro};
  ASSERT_EQ(::mount(nullptr, ro.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr), 0)
      << strerror(errno);
  std::unique_ptr<Storage> s;
  try {
    s = board::open_storage((ro / "board.sqlite").string());
  } catch (const StorageError& e) {
    FAIL() << e.what();
  }
  EXPECT_FALSE(writable(*s));
  EXPECT_THROW(s->add_run(run_of(2, 200)), StorageError);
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
