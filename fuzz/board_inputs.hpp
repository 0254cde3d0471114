// The board server's request reading: any bytes, as they would arrive on a
// connection, go through the HTTP library's parser and the board's routes,
// with a table in a scratch SQLite file. The answer must be a whole HTTP
// response with a status, and nothing may be stored unless the answer says
// so (201).
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

#include "board/server.hpp"
#include "board/storage.hpp"
#include "fuzz/inputs.hpp"

namespace quobs::fuzz {

class BoardUnderTest {
 public:
  BoardUnderTest() : log_(&nothing_) {
    board::BoardOptions o;
    o.data_dir = ws_.dir();
    o.scratch_dir = ws_.dir() / "replays";
    o.workers = 1;
    o.queue = 4;
    o.burst = 0;
    o.limits.max_cpu_ms = 2000;
    auto storage = board::open_storage((ws_.dir() / "board.sqlite").string());
    storage_ = storage.get();
    board_ = std::make_unique<board::Board>(o, std::move(storage), log_);
  }

  void request(Bytes data) {
    const int64_t before = storage_->entry_count();
    const std::string answer = board_->handle_raw(std::string(as_text(data)));
    if (answer.empty()) {
      // The library answers nothing only when it could not read a request line.
      QUOBS_FUZZ_CHECK(storage_->entry_count() == before);
      return;
    }
    QUOBS_FUZZ_CHECK(answer.rfind("HTTP/1.1 ", 0) == 0 && answer.size() >= 12);
    const std::string status = answer.substr(9, 3);
    QUOBS_FUZZ_CHECK(status[0] >= '1' && status[0] <= '5');
    if (status != "201") QUOBS_FUZZ_CHECK(storage_->entry_count() == before);
  }

 private:
  struct Discard : std::streambuf {
    int overflow(int c) override { return c; }
  };
  Workspace ws_;
  Discard nothing_;
  std::ostream log_;
  board::Storage* storage_ = nullptr;
  std::unique_ptr<board::Board> board_;
};

inline void board_request(Bytes data) {
  static BoardUnderTest board;
  board.request(data);
}

}  // namespace quobs::fuzz
