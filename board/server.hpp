// The board's web server: the JSON API under /api/ and, when given a
// folder, the web build's files, on one address.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "board/replay.hpp"
#include "board/storage.hpp"

namespace httplib {
class Server;
}

namespace quobs::board {

// A recording is at most this long.
constexpr size_t kMaxRecordingBytes = 512 * 1024;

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
};

class Board {
 public:
  Board(BoardOptions options, std::unique_ptr<Storage> storage, std::ostream& log);
  ~Board();
  Board(const Board&) = delete;

  // Binds the address; returns the port (the one chosen for port 0).
  // Throws std::runtime_error when the address cannot be had.
  int bind();
  // Serves until stop() (from any thread).
  void serve();
  void stop();

  // One request as raw bytes through the server's request reading and
  // routing, the answer's bytes returned (for fuzzing the API).
  std::string handle_raw(const std::string& request);

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quobs::board
