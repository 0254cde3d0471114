// quobs-board through HTTP: a real server on 127.0.0.1 for every test, on
// SQLite and on PostgreSQL, fed recordings of games the test player played.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>
#include <set>
#include <thread>

#include "app/command/options.hpp"
#include "board/board_support.hpp"
#include "recording/canonical.hpp"
#include "recording/script.hpp"
#include "recording/version.hpp"

namespace quobs::testing {
namespace {

// The parameter names the storage. The fixture makes a new Database for each test, and servers
// declared in a test body are destroyed before it, so the storage outlives them.
class Board : public ::testing::TestWithParam<std::string> {
 protected:
  Database db{GetParam()};
};

// The table as the server shows it, all of it.
json table_of(int port) { return get(port, "/api/table?limit=1000").body; }

// Replaces from the first match up to the end of its line and keeps the newline, so the text given
// may itself hold several lines. The match must be followed by a newline somewhere, or substr
// throws.
std::string replace_line(const std::string& text, const std::string& start, const std::string& by) {
  size_t at = text.find(start);
  if (at == std::string::npos) throw std::logic_error("no line " + start);
  size_t end = text.find('\n', at);
  return text.substr(0, at) + by + text.substr(end);
}

TEST_P(Board, AWonWaveGameIsStoredWithTheScoreItsReplayEarns) {
  const Recorded& game = won_wave();
  ASSERT_GT(game.score, 0);
  BoardProcess server(db.where());

  Answer a = post(server.port(), "/api/runs", game.text);
  ASSERT_EQ(a.status, 201) << a.text;
  EXPECT_EQ(a.body["stored"], true);
  EXPECT_EQ(a.body["name"], "Ada");
  EXPECT_EQ(a.body["score"], game.score);
  EXPECT_EQ(a.body["rank"], 1);
  EXPECT_EQ(a.body["start_wave"], 1);
  EXPECT_EQ(a.body["reached_wave"], 1);
  EXPECT_GT(a.body["length_ms"].get<int64_t>(), 1000);
  const int64_t id = a.body["id"];
  EXPECT_EQ(a.headers["Location"], "/api/runs/" + std::to_string(id));

  json t = table_of(server.port());
  ASSERT_EQ(t["total"], 1);
  EXPECT_EQ(t["entries"][0]["id"], id);
  EXPECT_EQ(t["entries"][0]["score"], game.score);
  EXPECT_EQ(t["entries"][0]["name"], "Ada");

  Answer one = get(server.port(), "/api/runs/" + std::to_string(id));
  ASSERT_EQ(one.status, 200);
  EXPECT_EQ(one.body["score"], game.score);
  EXPECT_EQ(one.body["seed"], 1);
  EXPECT_EQ(one.body["version"], recording::game_version());
  Answer rec = get(server.port(), one.body["recording"].get<std::string>());
  ASSERT_EQ(rec.status, 200);
  // Kept in its canonical form: what a replay reads, nothing else.
  EXPECT_EQ(rec.text, recording::canonical_recording(game.text));

  // The same game again is the same entry, stored once.
  Answer again = post(server.port(), "/api/runs", game.text);
  EXPECT_EQ(again.status, 200);
  EXPECT_EQ(again.body["duplicate"], true);
  EXPECT_EQ(again.body["id"], id);
  EXPECT_EQ(table_of(server.port())["total"], 1);

  Answer health = get(server.port(), "/api/health");
  EXPECT_EQ(health.status, 200);
  EXPECT_EQ(health.body["status"], "ok");
  EXPECT_EQ(health.body["storage"], GetParam());
  EXPECT_EQ(health.body["data"], data_digest());

  // One line a request, with its method, path, status and replay time
  // (written when the answer has gone, so the last may come a moment late).
  std::string log;
  for (int i = 0; i < 200 && std::count(log.begin(), log.end(), '\n') < 7; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    log = server.log();
  }
  EXPECT_NE(log.find("POST /api/runs 201 "), std::string::npos) << log;
  EXPECT_NE(log.find("GET /api/runs/" + std::to_string(id) + " 200 "), std::string::npos) << log;
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 7) << log;
}

// The window and the page send a run's recording at each entry, from the
// run's start: an entry a shorter recording brought stays one entry.
TEST_P(Board, ALongerRecordingOfTheSameRunStoresItsEntryOnce) {
  const Recorded& game = won_wave();
  const size_t end = game.text.rfind("# end ");
  ASSERT_NE(end, std::string::npos);
  const double end_ms = std::stod(game.text.substr(end + 6));
  const std::string longer =
      game.text.substr(0, end) + "# end " + recording::script_time(end_ms / 1000 + 5) + "\n";
  BoardProcess server(db.where());

  Answer first = post(server.port(), "/api/runs", game.text);
  ASSERT_EQ(first.status, 201) << first.text;
  Answer second = post(server.port(), "/api/runs", longer);
  ASSERT_EQ(second.status, 200) << second.text;
  EXPECT_EQ(second.body["duplicate"], true);
  EXPECT_EQ(second.body["id"], first.body["id"]);
  EXPECT_EQ(table_of(server.port())["total"], 1);
}

// Whatever a client writes into a recording, an entry holds what the
// game wrote when the server played it, as the game itself replays it.
TEST_P(Board, ARecordingEditedAfterThePlayEarnsWhatItsReplayEarns) {
  const Recorded& game = won_wave();
  struct Case {
    const char* what;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"a score line claiming more",
       replace_line(game.text, "# table", "# table\n# score 9999999")},
      {"another seed", replace_line(game.text, "# seed", "# seed 2")},
      {"a starting table that already holds a forged entry",
       replace_line(game.text, "# table", "# table 436865617465722020202020ff7f0000")},
  };
  BoardProcess server(db.where());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto expected = replayed_entries(c.text);
    Answer a = post(server.port(), "/api/runs", c.text);
    if (expected.empty()) {
      EXPECT_EQ(a.status, 200) << a.text;
      EXPECT_EQ(a.body["stored"], false);
      continue;
    }
    ASSERT_TRUE(a.status == 201 || a.status == 200) << a.text;
    ASSERT_EQ(a.body["entries"].size(), expected.size());
    EXPECT_EQ(a.body["name"], expected[0].first);
    EXPECT_EQ(a.body["score"], expected[0].second);
    EXPECT_NE(a.body["score"], 9999999);
    EXPECT_NE(a.body["score"], 0x7fff);
  }
  // The forged entry of the starting table never reaches the online one.
  const json table = table_of(server.port());
  for (const json& e : table["entries"]) EXPECT_NE(e["name"], "Cheater");
}

TEST_P(Board, AGameThatWritesNoEntryIsAnsweredWithWhatItEarnedAndNotStored) {
  const Recorded& game = won_wave();
  // The same game, ended at the key that leaves the won wave for the
  // quit: the score is made, but never entered in the table.
  const size_t esc = game.text.find(" key esc\n");
  ASSERT_NE(esc, std::string::npos);
  // Steps back to the start of the line that holds the key, so the text before " key esc" is its
  // time. A line "73250 key esc" is dropped and the recording closes with "# end 73250".
  const size_t line = game.text.rfind('\n', esc) + 1;
  const std::string time = game.text.substr(line, esc - line);
  std::string cut = game.text.substr(0, line) + "# end " + time + "\n";
  // Makes sure of the premise with the game itself: if the cut game still wrote an entry, the
  // checks on the server below would mean nothing.
  ASSERT_TRUE(replayed_entries(cut).empty());

  BoardProcess server(db.where());
  Answer a = post(server.port(), "/api/runs", cut);
  ASSERT_EQ(a.status, 200) << a.text;
  EXPECT_EQ(a.body["stored"], false);
  // The score was earned before the cut, so it is reported although there is no entry and
  // therefore no id.
  EXPECT_EQ(a.body["score"], game.score);
  EXPECT_EQ(a.body["start_wave"], 1);
  EXPECT_EQ(a.body["reached_wave"], 1);
  EXPECT_FALSE(a.body.contains("id"));
  EXPECT_EQ(table_of(server.port())["total"], 0);
}

TEST_P(Board, EveryRefusalNamesItsCauseAndStoresNothing) {
  const Recorded& game = won_wave();
  BoardProcess server(db.where(), {"--max-game-minutes", "1"});
  ASSERT_EQ(post(server.port(), "/api/runs", game.text).status, 201);
  const json before = table_of(server.port());

  std::string big = game.text;
  while (big.size() <= 512 * 1024) big += "# padding to make the recording too large\n";
  const std::string other_digest(64, 'a');
  struct Case {
    const char* what;
    std::string body;
    int status;
    const char* error;
  };
  const std::vector<Case> cases = {
      {"not a script at all", "GIF89a\x01\x02", 400, "not_a_recording"},
      {"no seed line", game.text.substr(game.text.find('\n') + 1), 400, "not_a_recording"},
      {"no end line", game.text.substr(0, game.text.rfind("# end")), 400, "not_a_recording"},
      {"a malformed input line", replace_line(game.text, "# table", "# table\n100 mouse x"), 400,
       "not_a_recording"},
      {"a second table line", replace_line(game.text, "# table", "# table\n# table"), 400,
       "not_a_recording"},
      {"too large", big, 413, "too_large"},
      {"longer than the server replays", replace_line(game.text, "# end", "# end 3600000"), 413,
       "too_long"},
      {"no game line", replace_line(game.text, "# game", "# a comment"), 409, "other_version"},
      {"another version",
       replace_line(game.text, "# game", "# game quobs 0.0.9 data " + data_digest()), 409,
       "other_version"},
      {"other data files",
       replace_line(game.text, "# game",
                    "# game quobs " + recording::game_version() + " data " + other_digest),
       409, "other_data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Answer a = post(server.port(), "/api/runs", c.body);
    EXPECT_EQ(a.status, c.status) << a.text;
    EXPECT_EQ(a.body["error"], c.error) << a.text;
    EXPECT_FALSE(a.body["message"].get<std::string>().empty());
  }
  EXPECT_EQ(get(server.port(), "/api/runs/999").status, 404);
  EXPECT_EQ(get(server.port(), "/api/table?limit=0").status, 400);
  EXPECT_EQ(table_of(server.port()), before);
}

TEST_P(Board, ABusyServerAndABusyAddressAreToldWhenToComeBack) {
  const Recorded& game = won_wave();
  {
    // Two recordings at once from one address, then no more for a while.
    BoardProcess server(db.where(), {"--burst", "2", "--rate", "0.01"});
    EXPECT_EQ(post(server.port(), "/api/runs", game.text).status, 201);
    EXPECT_EQ(post(server.port(), "/api/runs", game.text).status, 200);
    Answer a = post(server.port(), "/api/runs", game.text);
    EXPECT_EQ(a.status, 429);
    EXPECT_EQ(a.body["error"], "rate_limited");
    EXPECT_GE(std::stoi(a.headers["Retry-After"]), 1);
  }
  {
    // No room to wait: every replay beyond the one running is turned away.
    BoardProcess server(db.where(), {"--workers", "1", "--queue", "0", "--burst", "0"});
    Answer a = post(server.port(), "/api/runs", with_name(game.text, "Ada", "Bob"));
    EXPECT_EQ(a.status, 503) << a.text;
    EXPECT_EQ(a.body["error"], "busy");
    EXPECT_GE(std::stoi(a.headers["Retry-After"]), 1);
    EXPECT_EQ(table_of(server.port())["total"], 1);
  }
  {
    // A replay past its CPU time is stopped.
    // The game waits on the high-score menu for half an hour: many
    // times the CPU time allowed.
    // (No rate limit: on PostgreSQL the first server's buckets are still there.)
    BoardProcess server(db.where(), {"--max-replay-seconds", "0.05", "--burst", "0"});
    const std::string long_wait = replace_line(game.text, "# end", "# end 1800000");
    Answer a = post(server.port(), "/api/runs", with_name(long_wait, "Ada", "Cy "));
    EXPECT_EQ(a.status, 413) << a.text;
    EXPECT_EQ(a.body["error"], "too_long");
    EXPECT_EQ(table_of(server.port())["total"], 1);
  }
}

TEST_P(Board, NamesThatLookLikeSqlAreStoredAndShownAsTyped) {
  const std::vector<std::string> names = {"'; DROP TABL", "Bobby\"); --", "back\\slash",
                                          "50% OR 1=1", "x' OR 'a'='a"};
  BoardProcess server(db.where());
  std::set<int64_t> ids;
  int n = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const std::string typed(name.size(), 'A');
    Answer a = post(server.port(), "/api/runs",
                    another_game(with_name(won_wave(typed).text, typed, name), ++n));
    ASSERT_EQ(a.status, 201) << a.text;
    EXPECT_EQ(a.body["name"], name);
    Answer one = get(server.port(), "/api/runs/" + std::to_string(a.body["id"].get<int64_t>()));
    EXPECT_EQ(one.body["name"], name);
    ids.insert(a.body["id"].get<int64_t>());
  }
  json t = table_of(server.port());
  EXPECT_EQ(t["total"], names.size());
  std::multiset<std::string> shown;
  for (const json& e : t["entries"]) shown.insert(e["name"].get<std::string>());
  EXPECT_EQ(shown, std::multiset<std::string>(names.begin(), names.end()));
}

// ---- many clients at once ----------------------------------------------

constexpr int kClients = 50;
// A thousand games by default; the sanitizer run, many times slower, sends
// fewer (QUOBS_BOARD_GAMES, a multiple of the fifty clients).
const int kRecordings = [] {
  const char* games = std::getenv("QUOBS_BOARD_GAMES");
  const int n = games ? std::atoi(games) : 1000;
  // Rounds down to a multiple of the clients, so that the shares come out even: 120 gives 100. A
  // value below fifty, or text that is not a number, gives 1000.
  return n >= kClients ? n / kClients * kClients : 1000;
}();

std::string bot_name(int i) {
  char buf[16];
  // Four digits keep the name as long as "Bot0000" for numbers up to 9999, which with_name needs.
  std::snprintf(buf, sizeof buf, "Bot%04d", i);
  return buf;
}

const std::vector<std::string>& bot_games() {
  static const std::vector<std::string> games = [] {
    const std::string base = won_wave("Bot0000").text;
    std::vector<std::string> out;
    for (int i = 0; i < kRecordings; ++i)
      out.push_back(another_game(with_name(base, "Bot0000", bot_name(i)), i + 1));
    return out;
  }();
  return games;
}

struct Sent {
  std::mutex mutex;
  std::map<std::string, int64_t> stored;  // name -> id, for every 201 and duplicate
  // created counts the 201 answers, failed the posts that got no answer, and other the unexpected
  // statuses as well as a name answered with two different ids. These are atomic because the
  // client threads raise them without the mutex.
  std::atomic<int> created{0}, failed{0}, other{0};
};

// Each client sends its share of the recordings, and also the share of the
// client before it, so that every recording arrives twice at about the
// same time.
void send_all(int port, Sent& sent, const std::atomic<bool>* stop = nullptr) {
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      const int share = kRecordings / kClients;
      for (int k = 0; k < 2 * share; ++k) {
        if (stop && *stop) return;
        // With 1000 recordings a share is 20. Client 0 sends 0 to 19 and then, as the one before
        // it is client 49, 980 to 999. Adding kClients before the remainder keeps the number from
        // going negative.
        const int client = k < share ? c : (c + kClients - 1) % kClients;
        const int i = client * share + k % share;
        Answer a = post(port, "/api/runs", bot_games()[static_cast<size_t>(i)]);
        if (a.status == 0) {
          ++sent.failed;
          continue;
        }
        if (a.status != 201 && a.status != 200) {
          ++sent.other;
          continue;
        }
        if (a.status == 201) ++sent.created;
        // Taken after the answer has come, so the lock does not make the clients' requests wait
        // for one another.
        std::lock_guard lock(sent.mutex);
        auto [it, added] = sent.stored.emplace(bot_name(i), a.body["id"].get<int64_t>());
        // A name already in the map must have come back with the same id, or the two copies were
        // stored as separate entries.
        if (!added && it->second != a.body["id"].get<int64_t>()) ++sent.other;
      }
    });
  }
  // The threads use sent and other references of the caller, so none may outlive this call.
  for (auto& t : clients) t.join();
}

TEST_P(Board, FiftyClientsSendingAThousandGamesLoseNoneAndStoreNoneTwice) {
  BoardProcess server(db.where(), {"--burst", "0", "--queue", "1000"});
  Sent sent;
  send_all(server.port(), sent);
  EXPECT_EQ(sent.failed, 0);
  EXPECT_EQ(sent.other, 0);
  // Each recording was posted twice, so as many 201 answers as recordings means one copy was
  // stored and the other recognised.
  EXPECT_EQ(sent.created, kRecordings);
  ASSERT_EQ(sent.stored.size(), static_cast<size_t>(kRecordings));

  json t = table_of(server.port());
  EXPECT_EQ(t["total"], kRecordings);
  std::map<std::string, int64_t> shown;
  for (const json& e : t["entries"]) {
    EXPECT_TRUE(shown.emplace(e["name"].get<std::string>(), e["id"].get<int64_t>()).second)
        << e.dump();
    EXPECT_EQ(e["score"], won_wave("Bot0000").score);
  }
  // Compares names and ids both ways: nothing answered is absent from the table and nothing in the
  // table went unanswered.
  EXPECT_EQ(shown, sent.stored);
}

TEST_P(Board, EveryEntryAnsweredAsStoredOutlivesAKillOfTheServer) {
  std::map<std::string, int64_t> answered;
  {
    BoardProcess server(db.where(), {"--burst", "0", "--queue", "1000"});
    Sent sent;
    std::atomic<bool> stop{false};
    std::thread killer([&] {
      // Waits for a quarter of the games, 250 of 1000, so that the kill comes while the clients
      // are still sending.
      while (sent.created < kRecordings / 4)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      server.kill9();
      // Set after the kill, so clients stop before their next post. Those caught in between get no
      // answer and count as failed, which is expected here and not checked.
      stop = true;
    });
    send_all(server.port(), sent, &stop);
    killer.join();
    EXPECT_EQ(sent.other, 0);
    answered = sent.stored;
  }
  // Holds because send_all joins its clients before the map is copied, so a 201 counted by the
  // killer has its name recorded by then.
  ASSERT_GE(answered.size(), static_cast<size_t>(kRecordings / 4));

  BoardProcess again(db.where(), {"--burst", "0", "--queue", "1000"});
  json t = table_of(again.port());
  std::map<std::string, int64_t> kept;
  for (const json& e : t["entries"]) {
    EXPECT_TRUE(kept.emplace(e["name"].get<std::string>(), e["id"].get<int64_t>()).second);
    // Whole: every entry has its recording.
    const std::string id = std::to_string(e["id"].get<int64_t>());
    EXPECT_EQ(get(again.port(), "/api/runs/" + id + "/recording").status, 200) << id;
  }
  // The check goes one way. The kill can fall between storing an entry and sending its answer, so
  // the table may hold names that no client was told about.
  for (const auto& [name, id] : answered) {
    auto it = kept.find(name);
    ASSERT_NE(it, kept.end()) << name << " was answered as stored and is gone";
    EXPECT_EQ(it->second, id);
  }
  // Sent again, the rest are stored and none twice.
  Sent rest;
  // Sends the whole set again. Games that survived are recognised and the others are stored, so
  // the total must come to exactly kRecordings.
  send_all(again.port(), rest);
  EXPECT_EQ(rest.failed, 0);
  EXPECT_EQ(table_of(again.port())["total"], kRecordings);
}

// Runs each test once for each storage and puts its name at the end of the test's name. googletest
// accepts just letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Storage, Board, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace quobs::testing
