#include "board/server.hpp"

#include <algorithm>
#include <thread>

#include "board/api.hpp"
#include "board/front.hpp"
#include "board/log.hpp"
#include "board/replay_pool.hpp"

namespace quobs::board {

class Board::Impl {
 public:
  Impl(BoardOptions o, std::unique_ptr<Storage> s, std::ostream& log)
      : opts(std::move(o)),
        storage(std::move(s)),
        log(log),
        api(opts, *storage, pool, this->log),
        front(opts, api, this->log),
        pool(opts.workers ? opts.workers : std::max(1u, std::thread::hardware_concurrency()),
             opts.queue) {}

  // Taken apart from the last: the replay workers finish the jobs they
  // hold first, which answer through the handlers and the front.
  BoardOptions opts;
  std::unique_ptr<Storage> storage;
  Log log;
  Api api;  // given the pool before it is made; uses it only once serving
  Front front;
  ReplayPool pool;
};

Board::Board(BoardOptions options, std::unique_ptr<Storage> storage, std::ostream& log)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(storage), log)) {}

// Defined here, where Impl is complete, as unique_ptr needs in order to delete it.
Board::~Board() = default;

int Board::bind() { return impl_->front.bind(); }
void Board::serve() { impl_->front.serve(); }
void Board::stop() { impl_->front.stop(); }
std::string Board::handle_raw(const std::string& request) {
  return impl_->front.handle_raw(request);
}

}  // namespace quobs::board
