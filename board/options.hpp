// What quobs-board is told on its command line, and the table of its
// options that reads them and writes --help.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "board/daily.hpp"
#include "board/replay.hpp"

namespace quobs::board {

// Every flag the replay can raise.
std::vector<std::string> all_flags();

struct BoardOptions {
  std::string host = "127.0.0.1";
  int port = 8090;  // 0: any free port
  std::filesystem::path data_dir;
  std::filesystem::path site_dir;            // empty: no site
  std::filesystem::path scratch_dir;         // where replays keep their tables
  size_t workers = 0;                        // replay threads; 0: one per core
  size_t queue = 64;                         // replays waiting at most
  double rate = 1.0;                         // recordings a second per address, on average
  double burst = 20;                         // recordings at once per address; 0: no limit
  std::vector<std::string> trusted_proxies;  // whose X-Forwarded-For is believed
  ReplayLimits limits;
  // The stored bytes (canonical form, compressed) one address may add in a
  // UTC day; 0: no bound.
  int64_t daily_bytes_per_address = int64_t{8} << 20;
  // The flags that hold an entry out of the public tables until an
  // operator clears it (judge/human_limits.hpp); the others are only noted.
  std::vector<std::string> hold_flags = all_flags();

  // The daily game: named from this secret (empty: no daily game); a
  // recording of it counts in its day's table until the day's end and
  // this long after.
  std::string daily_secret;
  std::chrono::minutes daily_grace{60};
  // The time of day the daily game and the grace are read from.
  WallClock clock = [] { return std::chrono::system_clock::now(); };

  // The HTTP front.
  double head_seconds = 10;  // a request's head, from the connection or the last answer
  // A request's body is read within request_seconds plus its size at
  // min_send_rate bytes a second, and never waits request_seconds on a
  // client that sends nothing of it.
  double request_seconds = 60;
  double min_send_rate = 4096;
  // An answer is written within write_seconds plus its size at
  // min_read_rate bytes a second, and never waits write_seconds on a
  // client that takes nothing of it.
  double write_seconds = 30;
  double min_read_rate = 4096;
  size_t connections_per_address = 64;     // open at once; trusted proxies have no limit
  size_t max_connections = 0;              // 0: as many as the descriptor limit leaves room for
  size_t body_memory = size_t{512} << 20;  // bytes of request bodies held at once, all together
};

// The longest recording taken: the longest game the server replays with
// the pointer moving on every pass (70 lines a second of at most 40 bytes
// each), and room for the head lines.
size_t max_recording_bytes(const ReplayLimits& limits);

// The command line of quobs-board (without the program's name) on top of
// `o`; what is not a folder to look up stays as given. Throws UsageError.
struct BoardCommand {
  BoardOptions board;
  std::string db = "board.sqlite";
  std::string data;               // empty: beside the program
  std::string scratch;            // empty: a new folder of its own
  std::string daily_secret_file;  // empty: the secret from QUOBS_BOARD_SECRET, if any
  bool help = false;
  bool version = false;
};
BoardCommand parse_board_command(const std::vector<std::string>& args);

std::string board_help_text();

}  // namespace quobs::board
