// Three quobs-board processes on one PostgreSQL, as behind one address:
// the same games sent to all of them at once are stored once each with no
// send failing, and one address's burst is the same for all three.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "board/board_support.hpp"

namespace quobs::testing {
namespace {

constexpr int kServers = 3;

std::vector<std::unique_ptr<BoardProcess>> servers_on(const Database& db,
                                                      const std::vector<std::string>& args) {
  std::vector<std::unique_ptr<BoardProcess>> out;
  for (int i = 0; i < kServers; ++i)
    out.push_back(std::make_unique<BoardProcess>(db.where(), args));
  return out;
}

// Three hundred games sent twenty times each (six thousand sends) by many
// clients at once, each game to every server; the sanitizer run, many
// times slower, sends fewer (QUOBS_BOARD_GAMES, as the other board tests).
const int kGames = [] {
  const char* games = std::getenv("QUOBS_BOARD_GAMES");
  return games ? std::max(30, std::atoi(games) / 4) : 300;
}();
constexpr int kSendsEach = 20, kClients = 48;

TEST(ThreeServersOnOnePostgresql, TakeEveryDuplicateSendWithoutAFailure) {
  Database db("postgresql");
  auto servers = servers_on(db, {"--burst", "0", "--queue", "1000"});
  const std::string base = won_wave("Bot0000").text;
  std::vector<std::string> games;
  for (int i = 0; i < kGames; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "B%06d", i);
    games.push_back(another_game(with_name(base, "Bot0000", name), i + 1));
  }

  // Every game twenty times, to each server in turn, in a shuffled order
  // that the clients take from at once.
  struct Send {
    int game, server;
  };
  std::vector<Send> sends;
  for (int r = 0; r < kSendsEach; ++r)
    for (int g = 0; g < kGames; ++g) sends.push_back({g, (g + r) % kServers});
  std::shuffle(sends.begin(), sends.end(), std::mt19937(1));

  std::mutex mutex;
  std::map<int, std::set<int64_t>> ids;  // game -> the entry ids it was answered with
  std::map<int, int> statuses;
  std::atomic<int> created{0};
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c)
    clients.emplace_back([&, c] {
      for (size_t k = static_cast<size_t>(c); k < sends.size(); k += kClients) {
        const Send& send = sends[k];
        // Other bytes each time (a comment), so that every send is played
        // and stored, not answered from the same bytes sent before.
        const std::string& game = games[static_cast<size_t>(send.game)];
        const size_t end = game.rfind("# end ");
        const std::string text =
            game.substr(0, end) + "# send " + std::to_string(k) + "\n" + game.substr(end);
        Answer a = post(servers[static_cast<size_t>(send.server)]->port(), "/api/runs", text);
        std::lock_guard lock(mutex);
        ++statuses[a.status];
        if (a.status == 201) ++created;
        if (a.status == 200 || a.status == 201) ids[send.game].insert(a.body["id"].get<int64_t>());
      }
    });
  for (auto& t : clients) t.join();

  std::map<int, int> answered_well = {{200, kGames * kSendsEach - created}, {201, created}};
  EXPECT_EQ(statuses, answered_well);
  EXPECT_EQ(created, kGames);
  ASSERT_EQ(ids.size(), static_cast<size_t>(kGames));
  for (const auto& [game, of] : ids) EXPECT_EQ(of.size(), 1u) << "game " << game;
  for (const auto& server : servers) {
    Answer t = get(server->port(), "/api/table?limit=1");
    EXPECT_EQ(t.body["total"], kGames);
  }
  for (const auto& server : servers) {
    const std::string log = server->log();
    EXPECT_EQ(log.find(" 500 "), std::string::npos) << log;
  }
}

TEST(ThreeServersOnOnePostgresql, ShareOneBurstForAnAddress) {
  Database db("postgresql");
  constexpr int kBurst = 5;
  auto servers = servers_on(db, {"--burst", std::to_string(kBurst), "--rate", "0.01"});
  const std::string game = won_wave().text;
  std::map<int, int> statuses;
  for (int i = 0; i < 6 * kBurst; ++i) {
    Answer a = post(servers[static_cast<size_t>(i % kServers)]->port(), "/api/runs", game);
    ++statuses[a.status];
    if (a.status == 429) {
      EXPECT_EQ(a.body["error"], "rate_limited");
      EXPECT_GE(std::stoi(a.headers["Retry-After"]), 1);
    }
  }
  // One burst through, whichever server took each send; the rest refused.
  EXPECT_EQ(statuses[201], 1);
  EXPECT_EQ(statuses[200], kBurst - 1);
  EXPECT_EQ(statuses[429], 5 * kBurst);
}

}  // namespace
}  // namespace quobs::testing
