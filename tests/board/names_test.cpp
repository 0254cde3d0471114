// Names that stay their keeper's, on SQLite and on PostgreSQL: how names
// and keys compare, a claimed name refused without its key and stored
// with it, in the storage and through the board's answers.
#include "board/names.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "board/board_support.hpp"
#include "board/storage.hpp"

namespace quobs::testing {
namespace {

using board::NameTaken;
using board::NewRun;

const std::string kKey(64, 'a');
const std::string kOtherKey = std::string(63, 'a') + "b";

TEST(Names, CompareWithoutCaseAndTrailingBlanks) {
  EXPECT_EQ(board::name_key("Ada  "), "ada");
  EXPECT_EQ(board::name_key("ADA"), board::name_key("ada"));
  EXPECT_NE(board::name_key(" Ada"), board::name_key("Ada"));
  EXPECT_EQ(board::name_key("Zed[]^_`z"), "zed[]^_`z");
  EXPECT_EQ(board::name_key("   "), "");
}

TEST(Names, AKeyIsSixtyFourHexDigitsKeptOnlyAsItsHash) {
  const auto hash = board::key_hash(kKey);
  ASSERT_TRUE(hash);
  EXPECT_EQ(hash->size(), 64u);
  EXPECT_NE(*hash, kKey);
  // Upper and lower case are the same key.
  EXPECT_EQ(board::key_hash(std::string(64, 'A')), hash);
  EXPECT_NE(board::key_hash(kOtherKey), hash);
  for (const std::string& bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(64, 'g'),
                                 std::string(62, 'a') + " a", std::string()}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(board::key_hash(bad));
  }
}

// A run of one entry under `name`, told apart from the others by `n`.
NewRun run_under(int n, const std::string& name, const std::string& key) {
  NewRun r;
  r.game_digest = "game-" + std::to_string(n);
  r.recording = "# a recording " + std::to_string(n) + "\n";
  r.version = "test";
  r.data_digest = "data";
  r.recording_ms = 1000;
  board::Entry e;
  e.name = name;
  e.score = 100 + n;
  e.start_wave = e.reached_wave = 1;
  r.stored_as = "sent";
  r.entries = {{"waves", e, static_cast<double>(e.score), e.score, "entry-" + std::to_string(n)}};
  if (!key.empty()) r.key_hash = *board::key_hash(key);
  return r;
}

class NamesOn : public ::testing::TestWithParam<std::string> {
 protected:
  Database db{GetParam()};
};

TEST_P(NamesOn, AClaimedNameIsStoredOnlyWithItsKey) {
  auto s = board::open_storage(db.where());
  // No key: stored, and the name stays free.
  s->add_run(run_under(1, "Ada", ""));
  EXPECT_FALSE(s->name_claimed("Ada"));
  s->add_run(run_under(2, "ada", ""));
  // The first entry with a key claims it.
  s->add_run(run_under(3, "ADA ", kKey));
  EXPECT_TRUE(s->name_claimed("ada"));
  EXPECT_EQ(s->entry_count(), 3);
  struct Case {
    const char* what;
    std::string name, key;
    bool taken;
  };
  const std::vector<Case> cases = {
      {"no key", "Ada", "", true},
      {"another key", "Ada", kOtherKey, true},
      {"another case and blanks, no key", "aDA  ", "", true},
      {"its key", "Ada", kKey, false},
      {"its key, another case", "aDa", kKey, false},
      {"another name with the key", "Bea", kKey, false},
      {"a name with a blank before it is another name", " Ada", "", false},
  };
  int n = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int64_t before = s->entry_count();
    if (c.taken) {
      EXPECT_THROW(s->add_run(run_under(++n, c.name, c.key)), NameTaken);
      EXPECT_EQ(s->entry_count(), before);
    } else {
      EXPECT_FALSE(s->add_run(run_under(++n, c.name, c.key)).duplicate);
      EXPECT_EQ(s->entry_count(), before + 1);
    }
  }
  // A run of two entries, one under a name kept for another key: neither
  // is stored, nor the run.
  NewRun two = run_under(50, "Cy", "");
  two.entries.push_back(two.entries[0]);
  two.entries[1].entry.name = "Bea";
  two.entries[1].digest = "entry-51";
  const int64_t before = s->entry_count();
  EXPECT_THROW(s->add_run(two), NameTaken);
  EXPECT_EQ(s->entry_count(), before);
  EXPECT_FALSE(s->name_claimed("Cy"));
  // The refusal is no fault of the database.
  s->check_writable();
}

TEST_P(NamesOn, TwoServersClaimingOneNameAtOnceLeaveItToOne) {
  auto a = board::open_storage(db.where());
  auto b = board::open_storage(db.where());
  std::atomic<int> stored{0}, taken{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < 8; ++t)
    senders.emplace_back([&, t] {
      board::Storage& s = t % 2 ? *a : *b;
      const std::string key = std::string(63, 'a') + "0123456789abcdef"[t];
      try {
        s.add_run(run_under(t, "Dee", key));
        ++stored;
      } catch (const NameTaken&) {
        ++taken;
      }
    });
  for (auto& t : senders) t.join();
  EXPECT_EQ(stored, 1);
  EXPECT_EQ(taken, 7);
}

TEST_P(NamesOn, TheBoardAnswersAClaimedNameWithoutItsKey409AndStoresNothing) {
  const Database& d = db;
  LocalBoard b({}, d.where());
  auto key_field = [](const std::string& key) { return "X-Quobs-Key: " + key + "\r\n"; };
  std::string a = b.post(won_wave("Ada").text, "/api/runs", key_field(kKey));
  ASSERT_EQ(status_of(a), 201) << a;
  // Another game under the name, with no key, another key, the key.
  const std::string other = won_wave("ADA", 2).text;
  for (const std::string& fields : {std::string(), key_field(kOtherKey)}) {
    a = b.post(other, "/api/runs", fields);
    EXPECT_EQ(status_of(a), 409) << a;
    EXPECT_EQ(body_of(a)["error"], "name_taken");
  }
  EXPECT_EQ(body_of(b.get("/api/table"))["total"], 1);
  a = b.post(other, "/api/runs", key_field(kKey));
  EXPECT_EQ(status_of(a), 201) << a;
  EXPECT_EQ(body_of(b.get("/api/table"))["total"], 2);
  a = b.post(other, "/api/runs", key_field("not a key"));
  EXPECT_EQ(status_of(a), 400) << a;
  EXPECT_EQ(body_of(a)["error"], "bad_key");
  // The key is never on the log.
  EXPECT_EQ(b.log.str().find(kKey), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Storage, NamesOn, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace quobs::testing
