// A fixed number of threads that replay recordings from a bounded queue;
// a job that finds the queue full is turned away at once, never waited
// for. The jobs report their own results (the pool only runs them).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quobs::board {

class ReplayPool {
 public:
  ReplayPool(size_t workers, size_t capacity);
  ~ReplayPool();
  ReplayPool(const ReplayPool&) = delete;

  // False when the queue is full: the job is not run.
  bool submit(std::function<void()> job);

  size_t workers() const { return threads_.size(); }
  size_t capacity() const { return capacity_; }
  size_t waiting();
  size_t running();
  // How long a job submitted now would wait before it is done, in
  // seconds: the jobs ahead of it (and itself) times the mean time of the
  // recent jobs, shared among the workers.
  double drain_seconds();

 private:
  void work();

  size_t capacity_;
  std::vector<std::thread> threads_;
  std::deque<std::function<void()>> jobs_;
  size_t running_ = 0;
  size_t done_ = 0;
  double mean_seconds_ = 0;  // of the recent jobs, each weighing more than the one before
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable wake_;
};

}  // namespace quobs::board
