// What the board's tests share: a real quobs-board process on 127.0.0.1,
// a PostgreSQL server of their own in a scratch folder, HTTP calls, and
// recordings of real games made by the test player.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "board/options.hpp"
#include "board/server.hpp"
#include "support/scratch_dir.hpp"

namespace quobs::testing {

using nlohmann::json;
class Driver;

// One answer of the server.
struct Answer {
  int status = 0;  // 0 when no answer came (the connection failed)
  json body;       // null when the body is not JSON
  std::string text;
  std::map<std::string, std::string> headers;
};

Answer post(int port, const std::string& path, const std::string& body);
Answer get(int port, const std::string& path);

// A quobs-board started with `args` on a free port of 127.0.0.1, its
// standard error kept in a file. Stopped (SIGTERM) when the object goes.
class BoardProcess {
 public:
  BoardProcess(const std::string& db, const std::vector<std::string>& args = {});
  ~BoardProcess();
  BoardProcess(const BoardProcess&) = delete;

  int port() const { return port_; }
  pid_t pid() const { return pid_; }
  // Ends it at once, as a crash or a power cut would.
  void kill9();
  // What it wrote to standard error so far.
  std::string log() const;

 private:
  ScratchDir dir_{"quobs-board-run"};
  std::filesystem::path replays_;  // in memory where the machine allows, as the server's own
  pid_t pid_ = -1;
  int port_ = 0;
};

// Where a test's table lives: a fresh SQLite file, or a fresh database on
// the PostgreSQL server the tests started.
class Database {
 public:
  explicit Database(const std::string& kind);
  const std::string& where() const { return where_; }

 private:
  ScratchDir dir_{"quobs-board-db"};
  std::string where_;
};

// A board in this process, its requests and answers as bytes (no
// network): on a SQLite file of its own, or on `db` when given; with one
// replay worker and no rate limit, and what `adjust` changes.
struct LocalBoard {
  explicit LocalBoard(const std::function<void(board::BoardOptions&)>& adjust = {},
                      const std::string& db = "");
  // The answer's bytes, and the body of a JSON one.
  std::string get(const std::string& target, const std::string& fields = "");
  std::string post(const std::string& body, const std::string& target = "/api/runs",
                   const std::string& fields = "");

  ScratchDir dir{"quobs-board-local"};
  std::filesystem::path data = dir / "data";
  std::ostringstream log;
  std::unique_ptr<board::Board> board;
};
std::string post_bytes(const std::string& body, const std::string& target = "/api/runs",
                       const std::string& fields = "");
int status_of(const std::string& answer);
json body_of(const std::string& answer);

// The game's data folder of the build, and its digest.
std::filesystem::path data_dir();
std::string data_digest();

// A recording of a won first wave, quit from the main menu with `name`
// typed into the high-score table, with seed `seed`; and the score the
// game wrote into its table (the one the window would have shown).
struct Recorded {
  std::string text;
  int32_t score = 0;
};
const Recorded& won_wave(const std::string& name = "Ada", uint32_t seed = 1);
// What won_wave plays, in `d` from its start (`after_wave` called on the
// outcome page): throws when the test player does not play it out.
void play_won_wave(Driver& d, const std::string& name,
                   const std::function<void(Driver&)>& after_wave = {});

// A game the test player plays from start-up (`seed`, no high-score file)
// by `play`, as the window records it.
std::string record_game(uint32_t seed, const std::function<void(Driver&)>& play);

// A game of another mode played to its end from the main menu, and the
// result the game showed (a time trial's seconds to the millisecond): "challenge 15" (the menu's
// first size), "challenge 3" (the options' own number changed: not ranked) or "time trial 3" (won).
struct ModeGame {
  std::string text;
  double value = 0;
};
ModeGame mode_game(const std::string& mode, uint32_t seed = 1);

// The same recording with the name typed replaced by `name`, of the same
// length (the times stay as they were).
std::string with_name(const std::string& recording, const std::string& typed_name,
                      const std::string& name);

// Another game of the same score: the recording waiting `n` refreshes of the
// screen longer at the quit menu before the name is typed (the game's clock, and
// so its state, differs from there on), for tests that need many games.
std::string another_game(const std::string& recording, int n);

// What the game itself writes to its table when it replays `recording`
// (zavid --headless --input in a folder of its own): the names (trailing
// blanks removed) and scores of the entries that were not in the table
// the recording started from.
std::vector<std::pair<std::string, int32_t>> replayed_entries(const std::string& recording);

}  // namespace quobs::testing
