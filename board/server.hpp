// The board's web server: the JSON API under /api/ and, when given a
// folder, the web build's files, on one address. The parts: the HTTP
// front (front.hpp), the routes and their handlers (api.hpp), the replay
// workers (replay_pool.hpp) and the storage.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "board/options.hpp"
#include "board/storage.hpp"

namespace quobs::board {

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

  // Requests as raw bytes through the server's request reading and
  // routing, the answers' bytes returned (for fuzzing the API).
  std::string handle_raw(const std::string& request);

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quobs::board
