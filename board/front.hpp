// The board's HTTP front: connections, requests read with bounds and
// deadlines, answers written, on a few network threads that never wait
// for a handler. Boost.Beast on Boost.Asio.
//
// - a request's head must arrive within head_seconds of the connection or
//   of the last answer; its body within request_seconds plus its size at
//   min_send_rate, with never request_seconds between two pieces; an
//   answer likewise within write_seconds and min_read_rate;
// - the head is at most 16 KiB in at most 100 fields; a body is bounded
//   while it is read (by its length, or chunk by chunk) and all bodies
//   held at once by body_memory;
// - an idle kept-alive connection holds a socket and a few bytes, no
//   thread; connections are limited per address and in all;
// - the handlers run on a pool of their own, replays on the replay pool.
#pragma once

#include <memory>
#include <string>

#include "board/api.hpp"
#include "board/log.hpp"
#include "board/options.hpp"

namespace quobs::board {

class Front {
 public:
  Front(const BoardOptions& options, Api& api, Log& log);
  ~Front();
  Front(const Front&) = delete;

  // Binds the address; returns the port (the one chosen for port 0).
  // Throws std::runtime_error when the address cannot be had.
  int bind();
  // Serves until stop() (from any thread): answers under way are
  // finished first.
  void serve();
  void stop();

  // Bytes as they would arrive on one connection, read and answered as
  // the connection's would be (pipelined requests in order); the answers'
  // bytes. For fuzzing and tests.
  std::string handle_raw(const std::string& bytes);

 private:
  class Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace quobs::board
