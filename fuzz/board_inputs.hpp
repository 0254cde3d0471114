// The board server's request reading: any bytes, as they would arrive on a
// connection (pipelined requests, chunked and gzip bodies), go through the
// HTTP front's reading and the board's routes, with a table in a scratch
// SQLite file. The answers must be whole HTTP responses with a status, and
// nothing may be stored unless an answer says so (201). And the gzip
// reader of bodies: any bytes inflate within the bound or are refused.
#pragma once

#include <ostream>
#include <streambuf>
#include <string>

#include "board/gzip.hpp"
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
      // Nothing is answered only when the bytes end before a request does.
      QUOBS_FUZZ_CHECK(storage_->entry_count() == before);
      return;
    }
    QUOBS_FUZZ_CHECK(answer.rfind("HTTP/1.1 ", 0) == 0 && answer.size() >= 12);
    const std::string status = answer.substr(9, 3);
    QUOBS_FUZZ_CHECK(status[0] >= '1' && status[0] <= '5');
    if (answer.find(" 201 Created\r\n") == std::string::npos)
      QUOBS_FUZZ_CHECK(storage_->entry_count() == before);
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

inline void gzip_body(Bytes data) {
  constexpr size_t kLimit = 1 << 20;
  std::string out;
  const board::Inflated result = board::gunzip(as_text(data), kLimit, out);
  QUOBS_FUZZ_CHECK(out.size() <= kLimit);
  if (result != board::Inflated::ok) return;
  // What inflated packs and inflates back to itself.
  std::string again;
  QUOBS_FUZZ_CHECK(board::gunzip(board::gzip(out, 1), kLimit, again) == board::Inflated::ok);
  QUOBS_FUZZ_CHECK(again == out);
}

}  // namespace quobs::fuzz
